
import
  std/typetraits, preserves, std/tables, other

type
  Flag* = distinct bool      ## ``bool``
  Ratio* = distinct float32  ## ``float``
  Amount* = distinct float64 ## ``double``
  Count* = distinct BiggestInt ## ``int``
  Name* = distinct string    ## ``string``
  Blob* = distinct seq[byte] ## ``bytes``
  Word* = distinct string    ## ``symbol``
  Anything*[E = void] = Preserve[E] ## ``any``
  Handle*[E = void] = Preserve[E] ## ``#!any``
  Wrapped* = BiggestInt      ## ``#!int``
  Ints* = seq[BiggestInt]    ## ``[ int ... ]``
  Names* = HashedSet[string] ## ``#{string}``
  Table*[E = void] = TableRef[string, Preserve[E]] ## ``{symbol : any ...:...}``
  Point* = tuple[`x`: BiggestInt, `y`: BiggestInt] ## ``[@x int @y int]``
  Call*[E = void] = tuple[`name`: string, `args`: seq[Preserve[E]]] ## ``[@name symbol @args any ...]``
  Person* = tuple[`name`: string, `age`: BiggestInt] ## ``{<<lit>name>: string <<lit>age>: int }``
  Alias*[E = void] = Handle[E] ## ``Handle``
  Remote* = other.Thing      ## ``other.Thing``
proc toPreserveHook*(`point`: Point; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`point`.`x`, E),
      toPreserve(`point`.`y`, E)])

proc toPreserveHook*(`call`: Call; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSequence, sequence: @[toPreserve(`call`.`name`, E)] &
      toPreserve(`call`.`args`, E).sequence)

proc `$`*[E](x: Flag | Ratio | Amount | Count | Name | Blob | Word | Anything[E] |
    Handle[E] |
    Wrapped |
    Ints |
    Names |
    Table[E] |
    Point |
    Call[E] |
    Person |
    Remote): string =
  `$`(toPreserve(x, E))

proc `encode`*[E](x: Flag | Ratio | Amount | Count | Name | Blob | Word |
    Anything[E] |
    Handle[E] |
    Wrapped |
    Ints |
    Names |
    Table[E] |
    Point |
    Call[E] |
    Person |
    Remote): seq[byte] =
  encode(toPreserve(x, E))
