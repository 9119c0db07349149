
import
  std/typetraits, preserves

type
  Pair*[E = void] = tuple[`k`: string, `v`: Preserve[E]] ## ``[@k symbol @v any]``
  Empty* = tuple[]           ## ``[]``
  Tagged* = tuple[`tag`: string, `n`: BiggestInt, `7`: BiggestInt] ## ``[<<lit>tag> @n int 7]``
  Call*[E = void] = tuple[`name`: string, `args`: seq[Preserve[E]]] ## ``[@name symbol @args any ...]``
  Rest* = tuple[`first`: string, `rest`: seq[BiggestInt]] ## ``[@first string @rest int ...]``
  Marked* = tuple[`x`: BiggestInt, `end`: seq[string]] ## ``[@x int <<lit>end> ...]``
  Result* = tuple[`code`: BiggestInt] ## ``[@code int]``
  OnlyTail* = tuple[`rest`: seq[BiggestInt]] ## ``[@rest int ...]``
  Self* = tuple[`Self`: BiggestInt] ## ``[@Self int]``
proc toPreserveHook*(`pair`: Pair; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`pair`.`k`, E),
      toPreserve(`pair`.`v`, E)])

proc toPreserveHook*(`empty`: Empty; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[])

proc toPreserveHook*(`tagged`: Tagged; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[
      Preserve[E](kind: pkSymbol, symbol: "tag"), toPreserve(`tagged`.`n`, E),
      Preserve[E](kind: pkSignedInteger, int: 7'i64)])

proc toPreserveHook*(`call`: Call; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`call`.`name`, E)] &
      toPreserve(`call`.`args`, E).sequence)

proc toPreserveHook*(`rest`: Rest; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`rest`.`first`, E)] &
      toPreserve(`rest`.`rest`, E).sequence)

proc toPreserveHook*(`marked`: Marked; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`marked`.`x`, E),
      Preserve[E](kind: pkSymbol, symbol: "end")] &
      toPreserve(`marked`.`end`, E).sequence)

proc toPreserveHook*(`value`: Result; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`value`.`code`, E)])

proc toPreserveHook*(`onlytail`: OnlyTail; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence,
              sequence: toPreserve(`onlytail`.`rest`, E).sequence)

proc toPreserveHook*(`self`: Self; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`self`.`Self`, E)])

proc `$`*[E](x: Pair[E] | Empty | Tagged | Call[E] | Rest | Marked | Result |
    OnlyTail |
    Self): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Pair[E] | Empty | Tagged | Call[E] | Rest | Marked | Result |
    OnlyTail |
    Self): seq[byte] =
  encode(toPreserve(x, E))
