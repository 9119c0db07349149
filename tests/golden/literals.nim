
import
  std/typetraits, preserves

type
  LitKind* {.pure.} = enum
    `yes`, `no`, `single`, `tenth`, `double`, `neg`, `plain`, `multi`, `empty`,
    `quotes`, `nul`, `cr`, `lead`, `sym`, `weird`
  Lityes* = bool
  Litno* = bool
  Litsingle* = float32
  Littenth* = float32
  Litdouble* = float64
  Litneg* = BiggestInt
  Litplain* = string
  Litmulti* = string
  Litempty* = string
  Litquotes* = string
  Litnul* = string
  Litcr* = string
  Litlead* = string
  Litsym* = string
  Litweird* = string
  Lit* = ref object         ## ``/ =#t / =#f / =1.5f / =0.1000000014901161f / =2.25 / =-7 / ="plain" / ="two\nlines" / ="" / ="say \"\"\"hi\"\"\"" / ="a\u0000b" / ="a\rb" / ="  \nlead" / =<<lit>sym> / =<<lit>with space>``
    case kind*: LitKind
    of LitKind.`yes`:
        discard

    of LitKind.`no`:
        discard

    of LitKind.`single`:
        discard

    of LitKind.`tenth`:
        discard

    of LitKind.`double`:
        discard

    of LitKind.`neg`:
        discard

    of LitKind.`plain`:
        discard

    of LitKind.`multi`:
        discard

    of LitKind.`empty`:
        discard

    of LitKind.`quotes`:
        discard

    of LitKind.`nul`:
        discard

    of LitKind.`cr`:
        discard

    of LitKind.`lead`:
        discard

    of LitKind.`sym`:
        discard

    of LitKind.`weird`:
        discard

  
proc toPreserveHook*(v: Lit; E: typedesc): Preserve[E] =
  case v.kind
  of LitKind.`yes`:
    Preserve[E](kind: pkBoolean, bool: true)
  of LitKind.`no`:
    Preserve[E](kind: pkBoolean, bool: false)
  of LitKind.`single`:
    Preserve[E](kind: pkFloat, float: 1.5'f32)
  of LitKind.`tenth`:
    Preserve[E](kind: pkFloat, float: 0.1000000014901161'f32)
  of LitKind.`double`:
    Preserve[E](kind: pkDouble, double: 2.25'f64)
  of LitKind.`neg`:
    Preserve[E](kind: pkSignedInteger, int: -7'i64)
  of LitKind.`plain`:
    Preserve[E](kind: pkString, string: """plain""")
  of LitKind.`multi`:
    Preserve[E](kind: pkString, string: """two
lines""")
  of LitKind.`empty`:
    Preserve[E](kind: pkString, string: """""")
  of LitKind.`quotes`:
    Preserve[E](kind: pkString, string: "say \"\"\"hi\"\"\"")
  of LitKind.`nul`:
    Preserve[E](kind: pkString, string: "a\x00b")
  of LitKind.`cr`:
    Preserve[E](kind: pkString, string: "a\cb")
  of LitKind.`lead`:
    Preserve[E](kind: pkString, string: "  \nlead")
  of LitKind.`sym`:
    Preserve[E](kind: pkSymbol, symbol: "sym")
  of LitKind.`weird`:
    Preserve[E](kind: pkSymbol, symbol: "with space")

proc fromPreserveHook*[E](v: var Lit; pr: Preserve[E]): bool =
  if pr.kind == pkBoolean and pr.bool == true:
    v = Lit(kind: LitKind.`yes`)
    result = true
  elif pr.kind == pkBoolean and pr.bool == false:
    v = Lit(kind: LitKind.`no`)
    result = true
  elif pr.kind == pkFloat and pr.float == 1.5'f32:
    v = Lit(kind: LitKind.`single`)
    result = true
  elif pr.kind == pkFloat and pr.float == 0.1000000014901161'f32:
    v = Lit(kind: LitKind.`tenth`)
    result = true
  elif pr.kind == pkDouble and pr.double == 2.25'f64:
    v = Lit(kind: LitKind.`double`)
    result = true
  elif pr.kind == pkSignedInteger and pr.int == -7'i64:
    v = Lit(kind: LitKind.`neg`)
    result = true
  elif pr.kind == pkString and pr.string == "plain":
    v = Lit(kind: LitKind.`plain`)
    result = true
  elif pr.kind == pkString and pr.string == "two\nlines":
    v = Lit(kind: LitKind.`multi`)
    result = true
  elif pr.kind == pkString and pr.string == "":
    v = Lit(kind: LitKind.`empty`)
    result = true
  elif pr.kind == pkString and pr.string == "say \"\"\"hi\"\"\"":
    v = Lit(kind: LitKind.`quotes`)
    result = true
  elif pr.kind == pkString and pr.string == "a\x00b":
    v = Lit(kind: LitKind.`nul`)
    result = true
  elif pr.kind == pkString and pr.string == "a\cb":
    v = Lit(kind: LitKind.`cr`)
    result = true
  elif pr.kind == pkString and pr.string == "  \nlead":
    v = Lit(kind: LitKind.`lead`)
    result = true
  elif pr.kind == pkSymbol and pr.symbol == "sym":
    v = Lit(kind: LitKind.`sym`)
    result = true
  elif pr.kind == pkSymbol and pr.symbol == "with space":
    v = Lit(kind: LitKind.`weird`)
    result = true

proc `$`*[E](x: Lit): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Lit): seq[byte] =
  encode(toPreserve(x, E))
