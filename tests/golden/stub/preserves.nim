## A stand-in for the Preserves library that generated modules import: the
## names they call, with signatures enough for the compiler's check. Nothing
## here does real work; extend it as generated modules call more.

type
  PreserveKind* = enum
    pkBoolean, pkFloat, pkDouble, pkSignedInteger, pkBigInteger, pkString,
    pkByteString, pkSymbol, pkRecord, pkSequence, pkSet, pkDictionary,
    pkEmbedded

  BigInt* = object
    digits: seq[uint32]

  ## The element type of set-of patterns.
  HashedSet*[T] = object
    items: seq[T]

  ## The type of set literals.
  HashSet*[T] = object
    items: seq[T]

  Preserve*[E = void] = object
    embedded*: bool
    case kind*: PreserveKind
    of pkBoolean:
      bool*: bool
    of pkFloat:
      float*: float32
    of pkDouble:
      double*: float64
    of pkSignedInteger:
      int*: BiggestInt
    of pkBigInteger:
      bigint*: BigInt
    of pkString:
      string*: string
    of pkByteString:
      bytes*: seq[byte]
    of pkSymbol:
      symbol*: string
    of pkRecord:
      record*: seq[Preserve[E]]
    of pkSequence:
      sequence*: seq[Preserve[E]]
    of pkSet:
      set*: seq[Preserve[E]]
    of pkDictionary:
      dict*: seq[tuple[key: Preserve[E], val: Preserve[E]]]
    of pkEmbedded:
      discard

## Names the label of the record type it is put on.
template record*(label: string) {.pragma.}

proc symbol*[E](s: string): Preserve[E] =
  Preserve[E](kind: pkSymbol, symbol: s)

proc symbol*(s: string; E: typedesc): Preserve[E] =
  Preserve[E](kind: pkSymbol, symbol: s)

proc toPreserve*[T](x: T; E: typedesc): Preserve[E] =
  discard

proc fromPreserve*[T, E](v: var T; pr: Preserve[E]): bool =
  false

proc initRecord*[E](label: Preserve[E]; fields: varargs[Preserve[E]]): Preserve[E] =
  Preserve[E](kind: pkRecord, record: @fields & @[label])

proc isSymbol*[E](pr: Preserve[E]): bool =
  pr.kind == pkSymbol

proc isSymbol*[E](pr: Preserve[E]; sym: string): bool =
  pr.kind == pkSymbol and pr.symbol == sym

proc isRecord*[E](pr: Preserve[E]): bool =
  pr.kind == pkRecord

proc isSequence*[E](pr: Preserve[E]): bool =
  pr.kind == pkSequence

proc label*[E](pr: Preserve[E]): Preserve[E] =
  pr.record[pr.record.high]

proc len*[E](pr: Preserve[E]): int =
  case pr.kind
  of pkRecord: pr.record.len - 1
  of pkSequence: pr.sequence.len
  of pkSet: pr.set.len
  of pkDictionary: pr.dict.len
  else: 0

proc parsePreserves*(text: string; E: typedesc = void): Preserve[E] =
  discard

proc encode*[E](pr: Preserve[E]): seq[byte] =
  discard

proc `$`*[E](pr: Preserve[E]): string =
  ""

proc `[]`*[E](pr: Preserve[E]; i: int): Preserve[E] =
  pr.sequence[i]
