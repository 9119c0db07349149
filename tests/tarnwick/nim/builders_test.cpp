#include <gtest/gtest.h>

#include "errors/errors.h"
#include "tarnwick/nim/nimast.h"

namespace tarnwick {
namespace {

TEST(Builders, SonsOfPayloadKindRaiseFieldDefect) {
  for (TNodeKind k : {nkIdent, nkIntLit, nkInt64Lit, nkFloat32Lit, nkFloat64Lit, nkStrLit,
                      nkTripleStrLit}) {
    SCOPED_TRACE(kindName(k));
    try {
      nn(k, newEmpty());
      FAIL() << "no FieldDefect";
    } catch (const errors::FieldDefect& e) {
      EXPECT_EQ(e.message(), "'sons' is not accessible using discriminant 'kind' of type 'TNode'");
    }
    EXPECT_THROW(add(newNode(k), newEmpty()), errors::FieldDefect);
  }
}

}  // namespace
}  // namespace tarnwick
