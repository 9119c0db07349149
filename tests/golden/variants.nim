
import
  std/typetraits, preserves

type
  Color* {.pure.} = enum    ## ``/ =<<lit>red> / =<<lit>green> / =<<lit>Blue_x>``
    `red`, `green`, `Bluex`
  ShapeKind* {.pure.} = enum
    `circle`, `rect`, `label`, `none`
  Shapecircle* {.record: "circle".} = ref object
    `r`*: float64

  Shaperect* {.record: "rect".} = ref object
    `w`*: float64
    `h`*: float64

  Shapelabel* = string
  Shapenone* = string
  Shape* = ref object       ## ``/ <circle @r double> / <rect @w double @h double> / @label string / =<<lit>none>``
    case kind*: ShapeKind
    of ShapeKind.`circle`:
        `circle`*: Shapecircle

    of ShapeKind.`rect`:
        `rect`*: Shaperect

    of ShapeKind.`label`:
        `label`*: Shapelabel

    of ShapeKind.`none`:
        discard

  
  Point* = tuple[`x`: BiggestInt, `y`: BiggestInt] ## ``[@x int @y int]``
  GeometryKind* {.pure.} = enum
    `Point`, `Shape`, `empty`, `many`
  Geometryempty* {.record: "empty".} = object
    discard

  Geometrymany* = seq[Point]
  Geometry* = ref object    ## ``/ Point / Shape / <empty> / @many [ Point ... ]``
    case kind*: GeometryKind
    of GeometryKind.`Point`:
        `point`*: Point

    of GeometryKind.`Shape`:
        `shape`*: Shape

    of GeometryKind.`empty`:
        `empty`*: Geometryempty

    of GeometryKind.`many`:
        `many`*: Geometrymany

  
  ValueKind* {.pure.} = enum
    `anything`, `count`, `1`, `-2`, `"s"`, `1.5f`, `true`, `sym`
  Valueanything*[E = void] = seq[Preserve[E]]
  Valuecount* = BiggestInt
  Value1* = BiggestInt
  Valuetrue* = bool
  Valuesym* = string
  Value*[E = void] = ref object ## ``/ @anything [ any ... ] / @count int / =1 / =-2 / ="s" / =1.5f / =#t / =<<lit>sym>``
    case kind*: ValueKind
    of ValueKind.`anything`:
        `anything`*: Valueanything[E]

    of ValueKind.`count`:
        `count`*: Valuecount

    of ValueKind.`1`:
        discard

    of ValueKind.`-2`:
        discard

    of ValueKind.`"s"`:
        discard

    of ValueKind.`1.5f`:
        discard

    of ValueKind.`true`:
        discard

    of ValueKind.`sym`:
        discard

  
  StatusKind* {.pure.} = enum
    `Color`, `code`
  Statuscode* = BiggestInt
  Status* = ref object      ## ``/ Color / @code int``
    case kind*: StatusKind
    of StatusKind.`Color`:
        `color`*: Color

    of StatusKind.`code`:
        `code`*: Statuscode

  
proc toPreserveHook*(v: Color; E: typedesc): Preserve[E] =
  case v
  of Color.`red`:
    symbol[E]("red")
  of Color.`green`:
    symbol[E]("green")
  of Color.`Bluex`:
    symbol[E]("Blue_x")
  
proc fromPreserveHook*[E](v: var Color; pr: Preserve[E]): bool =
  if isSymbol(pr):
    case pr.symbol
    of "red":
      v = Color.`red`
      result = true
    of "green":
      v = Color.`green`
      result = true
    of "Blue_x":
      v = Color.`Bluex`
      result = true
  
proc toPreserveHook*(v: Shape; E: typedesc): Preserve[E] =
  case v.kind
  of ShapeKind.`circle`:
    toPreserve(v.`circle`, E)
  of ShapeKind.`rect`:
    toPreserve(v.`rect`, E)
  of ShapeKind.`label`:
    toPreserve(v.`label`, E)
  of ShapeKind.`none`:
    Preserve[E](kind: pkSymbol, symbol: "none")

proc fromPreserveHook*[E](v: var Shape; pr: Preserve[E]): bool =
  if isRecord(pr) and pr.label.isSymbol("circle"):
    v = Shape(kind: ShapeKind.`circle`)
    result = fromPreserve(v.`circle`, pr)
  elif isRecord(pr) and pr.label.isSymbol("rect"):
    v = Shape(kind: ShapeKind.`rect`)
    result = fromPreserve(v.`rect`, pr)
  elif false:               ## snkAtom - string
    discard
  elif pr.kind == pkSymbol and pr.symbol == "none":
    v = Shape(kind: ShapeKind.`none`)
    result = true

proc toPreserveHook*(`point`: Point; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`point`.`x`, E),
      toPreserve(`point`.`y`, E)])

proc toPreserveHook*(v: Geometry; E: typedesc): Preserve[E] =
  case v.kind
  of GeometryKind.`Point`:
    Preserve[E](kind: pkSequence, sequence: @[toPreserve(v.`point`.`x`, E),
        toPreserve(v.`point`.`y`, E)])
  of GeometryKind.`Shape`:
    toPreserve(v.`shape`, E)
  of GeometryKind.`empty`:
    toPreserve(v.`empty`, E)
  of GeometryKind.`many`:
    toPreserve(v.`many`, E)

proc fromPreserveHook*[E](v: var Geometry; pr: Preserve[E]): bool =
  if isSequence(pr) and len(pr) == 2:
    v = Geometry(kind: GeometryKind.`Point`)
    result = fromPreserve(v.`point`, pr)
  elif false:               ## snkOr - / <circle @r double> / <rect @w double @h double> / @label string / =<<lit>none>
    discard
  elif isRecord(pr) and pr.label.isSymbol("empty"):
    v = Geometry(kind: GeometryKind.`empty`)
    result = fromPreserve(v.`empty`, pr)
  elif false:               ## snkSequenceOf - [ Point ... ]
    discard

proc toPreserveHook*(v: Value; E: typedesc): Preserve[E] =
  case v.kind
  of ValueKind.`anything`:
    toPreserve(v.`anything`, E)
  of ValueKind.`count`:
    toPreserve(v.`count`, E)
  of ValueKind.`1`:
    Preserve[E](kind: pkSignedInteger, int: 1'i64)
  of ValueKind.`-2`:
    Preserve[E](kind: pkSignedInteger, int: -2'i64)
  of ValueKind.`"s"`:
    Preserve[E](kind: pkString, string: """s""")
  of ValueKind.`1.5f`:
    Preserve[E](kind: pkFloat, float: 1.5'f32)
  of ValueKind.`true`:
    Preserve[E](kind: pkBoolean, bool: true)
  of ValueKind.`sym`:
    Preserve[E](kind: pkSymbol, symbol: "sym")

proc fromPreserveHook*[E](v: var Value; pr: Preserve[E]): bool =
  if false:
    discard
  elif false:               ## snkAtom - int
    discard
  elif pr.kind == pkSignedInteger and pr.int == 1'i64:
    v = Value(kind: ValueKind.`1`)
    result = true
  elif pr.kind == pkSignedInteger and pr.int == -2'i64:
    v = Value(kind: ValueKind.`-2`)
    result = true
  elif pr.kind == pkString and pr.string == "s":
    v = Value(kind: ValueKind.`"s"`)
    result = true
  elif pr.kind == pkFloat and pr.float == 1.5'f32:
    v = Value(kind: ValueKind.`1.5f`)
    result = true
  elif pr.kind == pkBoolean and pr.bool == true:
    v = Value(kind: ValueKind.`true`)
    result = true
  elif pr.kind == pkSymbol and pr.symbol == "sym":
    v = Value(kind: ValueKind.`sym`)
    result = true

proc toPreserveHook*(v: Status; E: typedesc): Preserve[E] =
  case v.kind
  of StatusKind.`Color`:
    toPreserve(v.`color`, E)
  of StatusKind.`code`:
    toPreserve(v.`code`, E)

proc fromPreserveHook*[E](v: var Status; pr: Preserve[E]): bool =
  if false:
    discard
  elif false:               ## snkAtom - int
    discard

proc `$`*[E](x: Color | Shape | Point | Geometry | Value[E] | Status): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Color | Shape | Point | Geometry | Value[E] | Status): seq[
    byte] =
  encode(toPreserve(x, E))
