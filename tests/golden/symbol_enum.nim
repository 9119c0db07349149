
import
  std/typetraits, preserves

type
  Color* {.pure.} = enum    ## ``/ =<<lit>red> / =<<lit>green> / =<<lit>Foo_Bar> / =<<lit>dark blue>``
    `red`, `green`, `Foobar`, `darkblue`
  Direction* {.pure.} = enum ## ``/ =<<lit>north> / =<<lit>south> / =<<lit>north>``
    `up`, `down`, `alsoup`
proc toPreserveHook*(v: Color; E: typedesc): Preserve[E] =
  case v
  of Color.`red`:
    symbol[E]("red")
  of Color.`green`:
    symbol[E]("green")
  of Color.`Foobar`:
    symbol[E]("Foo_Bar")
  of Color.`darkblue`:
    symbol[E]("dark blue")
  
proc fromPreserveHook*[E](v: var Color; pr: Preserve[E]): bool =
  if isSymbol(pr):
    case pr.symbol
    of "red":
      v = Color.`red`
      result = true
    of "green":
      v = Color.`green`
      result = true
    of "Foo_Bar":
      v = Color.`Foobar`
      result = true
    of "dark blue":
      v = Color.`darkblue`
      result = true
  
proc toPreserveHook*(v: Direction; E: typedesc): Preserve[E] =
  case v
  of Direction.`up`:
    symbol[E]("north")
  of Direction.`down`:
    symbol[E]("south")
  of Direction.`alsoup`:
    symbol[E]("north")
  
proc fromPreserveHook*[E](v: var Direction; pr: Preserve[E]): bool =
  if isSymbol(pr):
    case pr.symbol
    of "north":
      v = Direction.`up`
      result = true
    of "south":
      v = Direction.`down`
      result = true
  
proc `$`*[E](x: Color | Direction): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Color | Direction): seq[byte] =
  encode(toPreserve(x, E))
