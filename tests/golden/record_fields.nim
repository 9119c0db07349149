
import
  std/typetraits, preserves, std/tables

type
  Ping* {.record: "ping".} = object ## ``<ping>``
    discard

  Tagged* {.record: "tag".} = ref object ## ``<tag <<lit>foo> @v int>``
    `foo`*: string
    `v`*: BiggestInt

  Bag*[E = void] {.record: "bag".} = ref object ## ``<bag @items [ string ... ] @tags #{symbol} @index {string : Item ...:...} @extra any>``
    `items`*: seq[string]
    `tags`*: HashedSet[string]
    `index`*: TableRef[string, Item]
    `extra`*: Preserve[E]

  Item* {.record: "item".} = ref object ## ``<item @id int @data bytes>``
    `id`*: BiggestInt
    `data`*: seq[byte]

  Literals* {.record: "lits".} = ref object ## ``<lits 1.5f 2.5 -3 "four" <<lit>six>>``
    `1.5f`*: float32
    `2.5`*: float64
    `-3`*: BiggestInt
    `"four"`*: string
    `six`*: string

  UsesConst*[E = void] {.record: "uses".} = ref object ## ``<uses @z alsoZero @i Item @b Bag>``
    `z`*: BiggestInt
    `i`*: Item
    `b`*: Bag[E]

  Labelled* {.record: "my-label".} = ref object ## ``<my-label @x int>``
    `x`*: BiggestInt

proc `ping`*[E = void](): Preserve[E] =
  ## Preserves constructor for ``Ping``.
  initRecord[E](symbol[E]("ping"))

proc toPreserveHook*(`ping`: Ping; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("ping"))

proc `tagged`*[E = void](`foo`: Preserve[E]; `v`: BiggestInt | Preserve[E]): Preserve[
    E] =
  ## Preserves constructor for ``Tagged``.
  initRecord[E](symbol[E]("tag"), toPreserve(`foo`, E), toPreserve(`v`, E))

proc toPreserveHook*(`tagged`: Tagged; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("tag"), Preserve[E](kind: pkSymbol, symbol: "foo"),
                toPreserve(`tagged`.`v`, E))

proc `bag`*[E = void](`items`: Preserve[E]; `tags`: Preserve[E];
                      `index`: Preserve[E]; `extra`: Preserve[E]): Preserve[E] =
  ## Preserves constructor for ``Bag``.
  initRecord[E](symbol[E]("bag"), toPreserve(`items`, E), toPreserve(`tags`, E),
                toPreserve(`index`, E), toPreserve(`extra`, E))

proc toPreserveHook*(`bag`: Bag; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("bag"), toPreserve(`bag`.`items`, E),
                toPreserve(`bag`.`tags`, E), toPreserve(`bag`.`index`, E),
                toPreserve(`bag`.`extra`, E))

proc `item`*[E = void](`id`: BiggestInt | Preserve[E];
                       `data`: seq[byte] | Preserve[E]): Preserve[E] =
  ## Preserves constructor for ``Item``.
  initRecord[E](symbol[E]("item"), toPreserve(`id`, E), toPreserve(`data`, E))

proc toPreserveHook*(`item`: Item; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("item"), toPreserve(`item`.`id`, E),
                toPreserve(`item`.`data`, E))

proc `literals`*[E = void](`1.5f`: Preserve[E]; `2.5`: Preserve[E];
                           `-3`: Preserve[E]; `"four"`: Preserve[E];
                           `six`: Preserve[E]): Preserve[E] =
  ## Preserves constructor for ``Literals``.
  initRecord[E](symbol[E]("lits"), toPreserve(`1.5f`, E), toPreserve(`2.5`, E),
                toPreserve(`-3`, E), toPreserve(`"four"`, E),
                toPreserve(`six`, E))

proc toPreserveHook*(`literals`: Literals; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("lits"), Preserve[E](kind: pkFloat, float: 1.5'f32),
                Preserve[E](kind: pkDouble, double: 2.5'f64),
                Preserve[E](kind: pkSignedInteger, int: -3'i64),
                Preserve[E](kind: pkString, string: """four"""),
                Preserve[E](kind: pkSymbol, symbol: "six"))

proc zero*[E = void](): Preserve[E] =
  ## ``0``
  toPreserve(0, E)

proc `usesConst`*[E = void](`z`: BiggestInt | Preserve[E];
                            `i`: Item | Preserve[E]; `b`: Bag | Preserve[E]): Preserve[
    E] =
  ## Preserves constructor for ``UsesConst``.
  initRecord[E](symbol[E]("uses"), toPreserve(`z`, E), toPreserve(`i`, E),
                toPreserve(`b`, E))

proc toPreserveHook*(`usesconst`: UsesConst; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("uses"), toPreserve(`usesconst`.`z`, E),
                toPreserve(`usesconst`.`i`, E), toPreserve(`usesconst`.`b`, E))

proc `labelled`*[E = void](`x`: BiggestInt | Preserve[E]): Preserve[E] =
  ## Preserves constructor for ``Labelled``.
  initRecord[E](symbol[E]("my-label"), toPreserve(`x`, E))

proc toPreserveHook*(`labelled`: Labelled; E: typedesc): Preserve[E] =
  initRecord[E](symbol[E]("my-label"), toPreserve(`labelled`.`x`, E))

proc `$`*[E](x: Ping | Tagged | Bag[E] | Item | Literals | UsesConst[E] |
    Labelled): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Ping | Tagged | Bag[E] | Item | Literals | UsesConst[E] |
    Labelled): seq[byte] =
  encode(toPreserve(x, E))
