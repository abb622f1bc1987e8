// Functions of the libraries bound at their first call: that first call
// must get its arguments, floats in registers included. Nothing else in
// this program calls the functions used here, so each call below is the
// one that binds.
#include <windows.h>
#include <gdiplus.h>
#include <oleauto.h>

#include <gtest/gtest.h>

TEST(LateBinding, FirstCallKeepsFloatArguments) {
  // Four floats in XMM0-3, two more and the out pointer on the stack.
  Gdiplus::GpMatrix* m = nullptr;
  ASSERT_EQ(Gdiplus::DllExports::GdipCreateMatrix2(1.5f, -2.25f, 3.0f, 4.75f, 10.5f, -6.0f, &m), Gdiplus::Ok);
  ASSERT_NE(m, nullptr);
  Gdiplus::REAL e[6] = {};
  ASSERT_EQ(Gdiplus::DllExports::GdipGetMatrixElements(m, e), Gdiplus::Ok);
  const Gdiplus::REAL want[6] = {1.5f, -2.25f, 3.0f, 4.75f, 10.5f, -6.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i], want[i]) << "element " << i;
  Gdiplus::DllExports::GdipDeleteMatrix(m);

  // A double first in XMM0, then integers in RDX, R8 and R9.
  BSTR text = nullptr;
  ASSERT_EQ(VarBstrFromR8(-1234.625, MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT), 0, &text),
            S_OK);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, L"-1234.625");
  SysFreeString(text);
}
