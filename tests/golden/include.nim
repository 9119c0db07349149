
import
  std/typetraits, preserves

type
  First*[E = void] = Preserve[E] ## ``any``
  Shared*[E = void] = Preserve[E] ## ``any``
  Last*[E = void] = Preserve[E] ## ``any``
proc `$`*[E](x: First[E] | Shared[E] | Last[E]): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: First[E] | Shared[E] | Last[E]): seq[byte] =
  encode(toPreserve(x, E))
