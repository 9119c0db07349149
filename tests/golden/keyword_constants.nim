
import
  std/typetraits, preserves

proc `of`*[E = void](): Preserve[E] =
  ## ``1``
  1

proc `object`*[E = void](): Preserve[E] =
  ## ``<<lit>obj>``
  symbol[E]("obj")

proc `nil`*[E = void](): Preserve[E] =
  ## ``2``
  2

proc `end`*[E = void](): Preserve[E] =
  ## ``<<lit>e>``
  symbol[E]("e")

proc `tuple`*[E = void](): Preserve[E] =
  ## ``3``
  3

proc plain*[E = void](): Preserve[E] =
  ## ``4``
  4
