## Prints dumped syntax trees with the Nim compiler's own renderer.
##
## Run as `nim check --hints:off -d:dumpFile=/abs/path/batch.dump render_check.nim`.
## The batch file holds a line of the node kinds' names in the order of the
## numbers that the dump gives them, then trees written by tarnwick's
## `dumpTree`, one after another. For each tree, in order, standard output gets a line
## "TREE <byte count>", then `repr` of the tree rebuilt as a NimNode tree,
## then a line feed.
##
## The macro API cannot put a doc comment on an arbitrary node, so nodes that
## carry one are taken from parsed snippets whose children are then replaced:
## a type definition stands in for a commented type expression (its comment
## prints at the same place), an `elif` branch comes with its own comment, and
## a procedure's comment becomes a comment statement opening its body.

import macros, strutils

const dumpFile {.strdefine.} = ""

proc hexValue(c: char): int =
  if c <= '9': ord(c) - ord('0') else: ord(c) - ord('a') + 10

proc unhex(s: string; a, b: int): string =
  if b - a == 1 and s[a] == '-': return ""
  result = newString((b - a) div 2)
  var i = a
  var k = 0
  while i + 1 < b:
    result[k] = chr(hexValue(s[i]) * 16 + hexValue(s[i + 1]))
    i += 2
    inc k

type
  Reader = object
    text: string
    pos: int
    kinds: seq[NimNodeKind]  # by the number the dump writes
  Line = object
    kind: NimNodeKind
    sons: int
    pa, pb: int  # the payload's field
    comment: string
    hasComment: bool

# The batch opens with the kind names in the order of their numbers.
proc readKinds(r: var Reader) =
  let eol = r.text.find('\n')
  for name in r.text.substr(0, eol - 1).splitWhitespace:
    r.kinds.add parseEnum[NimNodeKind]("nnk" & name.substr(2))
  r.pos = eol + 1

proc readLine(r: var Reader): Line =
  var f: array[4, (int, int)]
  var k = 0
  var start = r.pos
  var i = r.pos
  while true:
    let c = r.text[i]
    if c == ' ' or c == '\n':
      f[k] = (start, i)
      inc k
      start = i + 1
      if c == '\n': break
    inc i
  r.pos = i + 1
  var n = 0
  for j in f[0][0] ..< f[0][1]: n = n * 10 + ord(r.text[j]) - ord('0')
  result.kind = r.kinds[n]
  n = 0
  for j in f[1][0] ..< f[1][1]: n = n * 10 + ord(r.text[j]) - ord('0')
  result.sons = n
  result.pa = f[2][0]
  result.pb = f[2][1]
  result.hasComment = r.text[f[3][0]] != '-'
  if result.hasComment: result.comment = unhex(r.text, f[3][0], f[3][1])

proc commentSource(text: string; col: int): string =
  # Continuation lines of a comment, in the form the parser reads back.
  text.replace("\n", "\n" & spaces(col) & "## ")

proc commentedTypeDef(text: string): NimNode =
  parseStmt("type\n  X = int ## " & commentSource(text, 10))[0][0]

proc commentedElif(text: string): NimNode =
  parseStmt("if a: discard\nelif b: ## " & commentSource(text, 8) & "\n  discard")[0][1]

proc bitsOf(s: string; a, b: int): uint64 =
  for i in a ..< b:
    result = (result shl 4) or uint64(hexValue(s[i]))

# The tree at the reader's position. `typeComment` gets the comment that the
# tree carries for a type definition around it: its own, or that of a
# distinct type's base.
proc build(r: var Reader; typeComment: var string): NimNode =
  let e = readLine(r)
  typeComment = e.comment
  case e.kind
  of nnkIdent:
    return ident(unhex(r.text, e.pa, e.pb))
  of nnkIntLit, nnkInt64Lit:
    result = newNimNode(e.kind)
    result.intVal = parseBiggestInt(r.text.substr(e.pa, e.pb - 1))
    return
  of nnkFloat32Lit, nnkFloat64Lit:
    result = newNimNode(e.kind)
    result.floatVal = cast[float64](bitsOf(r.text, e.pa, e.pb))
    return
  of nnkStrLit, nnkTripleStrLit:
    result = newNimNode(e.kind)
    result.strVal = unhex(r.text, e.pa, e.pb)
    return
  of nnkCommentStmt:
    # It prints its comment itself.
    typeComment = ""
    return newCommentStmtNode(e.comment)
  else:
    discard
  var sons: seq[NimNode]
  var sonComment = ""
  var moved = ""
  for i in 0 ..< e.sons:
    sons.add build(r, sonComment)
    if i == 2 and e.kind == nnkTypeDef or i == 0 and e.kind == nnkDistinctTy:
      moved = sonComment
  if e.kind == nnkDistinctTy and typeComment.len == 0:
    typeComment = moved
  if e.kind == nnkTypeDef and sons.len == 3:
    # A commented type definition prints its comment where the comment of
    # its type expression prints.
    let text = if moved.len > 0: moved else: e.comment
    if text.len > 0:
      result = commentedTypeDef(text)
      for i in 0 ..< 3: result[i] = sons[i]
      return
  if e.kind == nnkElifBranch and e.hasComment and sons.len == 2:
    result = commentedElif(e.comment)
    result[0] = sons[0]
    result[1] = sons[1]
    return
  if e.kind == nnkProcDef and e.hasComment and sons.len == 7 and sons[6].kind == nnkStmtList:
    # Where the comment of a procedure prints.
    var body = newNimNode(nnkStmtList)
    body.add newCommentStmtNode(e.comment)
    for s in sons[6]: body.add s
    sons[6] = body
  result = newNimNode(e.kind)
  for s in sons: result.add s

macro renderAll(): untyped =
  var r = Reader(text: staticRead(dumpFile))
  readKinds(r)
  var comment = ""
  while r.pos < r.text.len:
    var text = ""
    if not r.text.continuesWith("end\n", r.pos):
      text = repr(build(r, comment))
    # Every tree ends with a line "end"; an empty dump is an empty tree.
    r.pos += 4
    echo "TREE ", text.len, "\n", text
  result = newEmptyNode()

renderAll()
