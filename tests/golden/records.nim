
import
  std/typetraits, preserves

type
  Point* {.record: "point".} = ref object ## ``<point @x int @y int>``
    `x`*: BiggestInt
    `y`*: BiggestInt

  Ping* {.record: "r".} = ref object ## ``<r <<lit>ping> @seq int>``
    `ping`*: string
    `seq`*: BiggestInt

  Sized* {.record: "sized".} = ref object ## ``<sized 3 @n double>``
    `3`*: BiggestInt
    `n`*: float64

  Unit* {.record: "unit".} = object ## ``<unit>``
    discard

  FooBar*[E = void] {.record: "foo-bar".} = ref object ## ``<foo-bar @value any @items [ string ... ] @tag symbol>``
    `value`*: Preserve[E]
    `items`*: seq[string]
    `tag`*: string

  Wrapper*[E = void] {.record: "wrap".} = ref object ## ``<wrap @inner fooBar @p Point @b bool>``
    `inner`*: FooBar[E]
    `p`*: Point
    `b`*: bool

proc `point`*[E = void](`x`: BiggestInt | Preserve[E];
                        `y`: BiggestInt | Preserve[E]): Preserve[E] =
  ## Preserves constructor for ``Point``.
  initRecord[E](symbol[E]("point"), toPreserve(`x`, E), toPreserve(`y`, E))

proc toPreserveHook*(`point`: Point; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("point"), toPreserve(`point`.`x`, E),
                toPreserve(`point`.`y`, E))

proc `ping`*[E = void](`ping`: Preserve[E]; `seq`: BiggestInt | Preserve[E]): Preserve[
    E] =
  ## Preserves constructor for ``Ping``.
  initRecord[E](symbol[E]("r"), toPreserve(`ping`, E), toPreserve(`seq`, E))

proc toPreserveHook*(`ping`: Ping; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("r"), Preserve[E](kind: pkSymbol, symbol: "ping"),
                toPreserve(`ping`.`seq`, E))

proc `sized`*[E = void](`3`: Preserve[E]; `n`: float64 | Preserve[E]): Preserve[
    E] =
  ## Preserves constructor for ``Sized``.
  initRecord[E](symbol[E]("sized"), toPreserve(`3`, E), toPreserve(`n`, E))

proc toPreserveHook*(`sized`: Sized; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("sized"),
                Preserve[E](kind: pkSignedInteger, int: 3'i64),
                toPreserve(`sized`.`n`, E))

proc `unit`*[E = void](): Preserve[E] =
  ## Preserves constructor for ``Unit``.
  initRecord[E](symbol[E]("unit"))

proc toPreserveHook*(`unit`: Unit; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("unit"))

proc `fooBar`*[E = void](`value`: Preserve[E]; `items`: Preserve[E];
                         `tag`: string | Preserve[E]): Preserve[E] =
  ## Preserves constructor for ``FooBar``.
  initRecord[E](symbol[E]("foo-bar"), toPreserve(`value`, E),
                toPreserve(`items`, E), toPreserve(`tag`, E))

proc toPreserveHook*(`foobar`: FooBar; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("foo-bar"), toPreserve(`foobar`.`value`, E),
                toPreserve(`foobar`.`items`, E), toPreserve(`foobar`.`tag`, E))

proc `wrapper`*[E = void](`inner`: FooBar | Preserve[E];
                          `p`: Point | Preserve[E]; `b`: bool | Preserve[E]): Preserve[
    E] =
  ## Preserves constructor for ``Wrapper``.
  initRecord[E](symbol[E]("wrap"), toPreserve(`inner`, E), toPreserve(`p`, E),
                toPreserve(`b`, E))

proc toPreserveHook*(`wrapper`: Wrapper; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("wrap"), toPreserve(`wrapper`.`inner`, E),
                toPreserve(`wrapper`.`p`, E), toPreserve(`wrapper`.`b`, E))

proc `$`*[E](x: Point | Ping | Sized | Unit | FooBar[E] | Wrapper[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Point | Ping | Sized | Unit | FooBar[E] | Wrapper[E]): seq[
    byte] =
  encode(toPreserve(x, E))
