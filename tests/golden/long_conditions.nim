
import
  std/typetraits, preserves

type
  CommandKind* {.pure.} = enum
    `move`, `stop`, `go`
  Commandmove* = tuple[`move`: string, `dx`: BiggestInt, `dy`: BiggestInt,
                       `relative`: string, `1.5f`: float32, `2.25`: float64,
                       `-7`: BiggestInt, `"a string literal"`: string]
  Commandstop* = tuple[`stop`: string, `immediately`: string, `and`: string,
                       `without`: string, `any`: string, `further`: string,
                       `questions`: string, `why`: string]
  Commandgo* {.record: "go".} = object
    discard

  Command* = ref object     ## ``/ @move [<<lit>move> @dx int @dy int <<lit>relative> 1.5f 2.25 -7 "a string literal"] / @stop [<<lit>stop> <<lit>immediately> <<lit>and> <<lit>without> <<lit>any> <<lit>further> <<lit>questions> @why string] / <go>``
    case kind*: CommandKind
    of CommandKind.`move`:
        `move`*: Commandmove

    of CommandKind.`stop`:
        `stop`*: Commandstop

    of CommandKind.`go`:
        `go`*: Commandgo

  
proc toPreserveHook*(v: Command; E: typedesc): Preserve[E] =
  case v.kind
  of CommandKind.`move`:
    Preserve[E](kind: pkSequence, sequence: @[
        Preserve[E](kind: pkSymbol, symbol: "move"),
        toPreserve(v.`move`.`dx`, E), toPreserve(v.`move`.`dy`, E),
        Preserve[E](kind: pkSymbol, symbol: "relative"),
        Preserve[E](kind: pkFloat, float: 1.5'f32),
        Preserve[E](kind: pkDouble, double: 2.25'f64),
        Preserve[E](kind: pkSignedInteger, int: -7'i64),
        Preserve[E](kind: pkString, string: """a string literal""")])
  of CommandKind.`stop`:
    Preserve[E](kind: pkSequence, sequence: @[
        Preserve[E](kind: pkSymbol, symbol: "stop"),
        Preserve[E](kind: pkSymbol, symbol: "immediately"),
        Preserve[E](kind: pkSymbol, symbol: "and"),
        Preserve[E](kind: pkSymbol, symbol: "without"),
        Preserve[E](kind: pkSymbol, symbol: "any"),
        Preserve[E](kind: pkSymbol, symbol: "further"),
        Preserve[E](kind: pkSymbol, symbol: "questions"),
        toPreserve(v.`stop`.`why`, E)])
  of CommandKind.`go`:
    toPreserve(v.`go`, E)

proc fromPreserveHook*[E](v: var Command; pr: Preserve[E]): bool =
  if isSequence(pr) and len(pr) == 8 and
      (pr[0].kind == pkSymbol and pr[0].symbol == "move") and
      (pr[3].kind == pkSymbol and pr[3].symbol == "relative") and
      (pr[4].kind == pkFloat and pr[4].float == 1.5'f32) and
      (pr[5].kind == pkDouble and pr[5].double == 2.25'f64) and
      (pr[6].kind == pkSignedInteger and pr[6].int == -7'i64) and
      (pr[7].kind == pkString and pr[7].string == "a string literal"):
    v = Command(kind: CommandKind.`move`)
    result = fromPreserve(v.`move`, pr)
  elif isSequence(pr) and len(pr) == 8 and
      (pr[0].kind == pkSymbol and pr[0].symbol == "stop") and
      (pr[1].kind == pkSymbol and pr[1].symbol == "immediately") and
      (pr[2].kind == pkSymbol and pr[2].symbol == "and") and
      (pr[3].kind == pkSymbol and pr[3].symbol == "without") and
      (pr[4].kind == pkSymbol and pr[4].symbol == "any") and
      (pr[5].kind == pkSymbol and pr[5].symbol == "further") and
      (pr[6].kind == pkSymbol and pr[6].symbol == "questions"):
    v = Command(kind: CommandKind.`stop`)
    result = fromPreserve(v.`stop`, pr)
  elif isRecord(pr) and pr.label.isSymbol("go"):
    v = Command(kind: CommandKind.`go`)
    result = fromPreserve(v.`go`, pr)

proc `$`*[E](x: Command): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Command): seq[byte] =
  encode(toPreserve(x, E))
