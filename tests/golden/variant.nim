
import
  std/typetraits, preserves

type
  ShapeKind* {.pure.} = enum
    `circle`, `rectarea`, `sq`, `none`, `5`, `pt`, `pair`, `marker`, `c`, `t`,
    `m`, `n`, `l`
  Shapecircle* {.record: "circle".} = ref object
    `r`*: float64

  Shaperectarea* {.record: "rectArea".} = ref object
    `w`*: BiggestInt
    `h`*: BiggestInt

  Shapesq* {.record: "square".} = ref object
    `side`*: BiggestInt

  Shapenone* = string
  Shape5* = BiggestInt
  Shapet* = tuple[`a`: BiggestInt, `sep`: string, `b`: string]
  Shapem* = tuple[`x`: BiggestInt, `end`: seq[string]]
  Shapen* = BiggestInt
  Shapel* = seq[BiggestInt]
  Shape*[E = void] = ref object ## ``/ <circle @r double> / <rectArea @w int @h int> / <square @side int> / =<<lit>none> / =5 / Point / Pair / Marker / Color / @t [@a int <<lit>sep> @b string] / @m [@x int <<lit>end> ...] / @n int / @l [ int ... ]``
    case kind*: ShapeKind
    of ShapeKind.`circle`:
        `circle`*: Shapecircle

    of ShapeKind.`rectarea`:
        `rectarea`*: Shaperectarea

    of ShapeKind.`sq`:
        `sq`*: Shapesq

    of ShapeKind.`none`:
        discard

    of ShapeKind.`5`:
        discard

    of ShapeKind.`pt`:
        `pt`*: Point

    of ShapeKind.`pair`:
        `pair`*: Pair[E]

    of ShapeKind.`marker`:
        discard

    of ShapeKind.`c`:
        `c`*: Color

    of ShapeKind.`t`:
        `t`*: Shapet

    of ShapeKind.`m`:
        `m`*: Shapem

    of ShapeKind.`n`:
        `n`*: Shapen

    of ShapeKind.`l`:
        `l`*: Shapel

  
  Point* {.record: "point".} = ref object ## ``<point @x int @y int>``
    `x`*: BiggestInt
    `y`*: BiggestInt

  Pair*[E = void] = tuple[`k`: string, `v`: Preserve[E]] ## ``[@k symbol @v any]``
  Color* {.pure.} = enum    ## ``/ =<<lit>red> / =<<lit>green>``
    `red`, `green`
proc toPreserveHook*(v: Shape; E: typedesc): Preserve[E] =
  case v.kind
  of ShapeKind.`circle`:
    toPreserve(v.`circle`, E)
  of ShapeKind.`rectarea`:
    toPreserve(v.`rectarea`, E)
  of ShapeKind.`sq`:
    toPreserve(v.`sq`, E)
  of ShapeKind.`none`:
    Preserve[E](kind: pkSymbol, symbol: "none")
  of ShapeKind.`5`:
    Preserve[E](kind: pkSignedInteger, int: 5'i64)
  of ShapeKind.`pt`:
    toPreserve(v.`pt`, E)
  of ShapeKind.`pair`:
    Preserve[E](kind: pkSequence, sequence: @[toPreserve(v.`pair`.`k`, E),
        toPreserve(v.`pair`.`v`, E)])
  of ShapeKind.`marker`:
    Preserve[E](kind: pkSymbol, symbol: "mark")
  of ShapeKind.`c`:
    toPreserve(v.`c`, E)
  of ShapeKind.`t`:
    Preserve[E](kind: pkSequence, sequence: @[toPreserve(v.`t`.`a`, E),
        Preserve[E](kind: pkSymbol, symbol: "sep"), toPreserve(v.`t`.`b`, E)])
  of ShapeKind.`m`:
    Preserve[E](kind: pkSequence, sequence: @[toPreserve(v.`m`.`x`, E),
        Preserve[E](kind: pkSymbol, symbol: "end")] &
        toPreserve(v.`m`.`end`, E).sequence)
  of ShapeKind.`n`:
    toPreserve(v.`n`, E)
  of ShapeKind.`l`:
    toPreserve(v.`l`, E)

proc fromPreserveHook*[E](v: var Shape; pr: Preserve[E]): bool =
  if isRecord(pr) and pr.label.isSymbol("circle"):
    v = Shape(kind: ShapeKind.`circle`)
    result = fromPreserve(v.`circle`, pr)
  elif isRecord(pr) and pr.label.isSymbol("rectArea"):
    v = Shape(kind: ShapeKind.`rectarea`)
    result = fromPreserve(v.`rectarea`, pr)
  elif isRecord(pr) and pr.label.isSymbol("square"):
    v = Shape(kind: ShapeKind.`sq`)
    result = fromPreserve(v.`sq`, pr)
  elif pr.kind == pkSymbol and pr.symbol == "none":
    v = Shape(kind: ShapeKind.`none`)
    result = true
  elif pr.kind == pkSignedInteger and pr.int == 5'i64:
    v = Shape(kind: ShapeKind.`5`)
    result = true
  elif isRecord(pr) and pr.label.isSymbol("point"):
    v = Shape(kind: ShapeKind.`pt`)
    result = fromPreserve(v.`pt`, pr)
  elif isSequence(pr) and len(pr) == 2:
    v = Shape(kind: ShapeKind.`pair`)
    result = fromPreserve(v.`pair`, pr)
  elif pr.kind == pkSymbol and pr.symbol == "mark":
    v = Shape(kind: ShapeKind.`marker`)
    result = true
  elif false:               ## snkOr - / =<<lit>red> / =<<lit>green>
    discard
  elif isSequence(pr) and len(pr) == 3 and
      (pr[1].kind == pkSymbol and pr[1].symbol == "sep"):
    v = Shape(kind: ShapeKind.`t`)
    result = fromPreserve(v.`t`, pr)
  elif isSequence(pr) and len(pr) >= 1:
    v = Shape(kind: ShapeKind.`m`)
    result = fromPreserve(v.`m`, pr)
  elif false:               ## snkAtom - int
    discard
  elif false:               ## snkSequenceOf - [ int ... ]
    discard

proc `point`*[E = void](`x`: BiggestInt | Preserve[E];
                        `y`: BiggestInt | Preserve[E]): Preserve[E] =
  ## Preserves constructor for ``Point``.
  initRecord[E](symbol[E]("point"), toPreserve(`x`, E), toPreserve(`y`, E))

proc toPreserveHook*(`point`: Point; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("point"), toPreserve(`point`.`x`, E),
                toPreserve(`point`.`y`, E))

proc toPreserveHook*(`pair`: Pair; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`pair`.`k`, E),
      toPreserve(`pair`.`v`, E)])

proc marker*[E = void](): Preserve[E] =
  ## ``<<lit>mark>``
  symbol[E]("mark")

proc toPreserveHook*(v: Color; E: typedesc): Preserve[E] =
  case v
  of Color.`red`:
    symbol[E]("red")
  of Color.`green`:
    symbol[E]("green")
  
proc fromPreserveHook*[E](v: var Color; pr: Preserve[E]): bool =
  if isSymbol(pr):
    case pr.symbol
    of "red":
      v = Color.`red`
      result = true
    of "green":
      v = Color.`green`
      result = true
  
proc `$`*[E](x: Shape[E] | Point | Pair[E] | Color): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Shape[E] | Point | Pair[E] | Color): seq[byte] =
  encode(toPreserve(x, E))
