
import
  std/typetraits, preserves

type
  First*[E = void] = Preserve[E] ## ``any``
  Shared*[E = void] = Preserve[E] ## ``any``
  Last*[E = void] = Preserve[E] ## ``any``
proc limit*[E = void](): Preserve[E] =
  ## ``10``
  toPreserve(10, E)

proc `$`*[E](x: First[E] | Shared[E] | Last[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: First[E] | Shared[E] | Last[E]): seq[byte] =
  encode(toPreserve(x, E))
