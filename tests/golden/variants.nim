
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
  Valueanything*[E = void] = Preserve[E]
  Valuecount* = BiggestInt
  Value1* = BiggestInt
  Valuetrue* = bool
  Valuesym* = string
  Value*[E = void] = ref object ## ``/ @anything any / @count int / =1 / =-2 / ="s" / =1.5f / =#t / =<<lit>sym>``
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

  
proc `$`*[E](x: Color | Shape | Point | Geometry | Value[E] | Status): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Color | Shape | Point | Geometry | Value[E] | Status): seq[
    byte] =
  encode(toPreserve(x, E))
