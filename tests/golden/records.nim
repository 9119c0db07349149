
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

proc `$`*[E](x: Ping | Tagged | Bag[E] | Item | Literals | UsesConst[E] |
    Labelled): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Ping | Tagged | Bag[E] | Item | Literals | UsesConst[E] |
    Labelled): seq[byte] =
  encode(toPreserve(x, E))
