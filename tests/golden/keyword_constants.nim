
import
  std/typetraits, preserves

proc `of`*[E = void](): Preserve[E] =
  ## ``1``
  toPreserve(1, E)

proc `object`*[E = void](): Preserve[E] =
  ## ``<<lit>obj>``
  symbol[E]("obj")

proc `nil`*[E = void](): Preserve[E] =
  ## ``2``
  toPreserve(2, E)

proc `end`*[E = void](): Preserve[E] =
  ## ``<<lit>e>``
  symbol[E]("e")

proc `tuple`*[E = void](): Preserve[E] =
  ## ``3``
  toPreserve(3, E)

proc plain*[E = void](): Preserve[E] =
  ## ``4``
  toPreserve(4, E)
