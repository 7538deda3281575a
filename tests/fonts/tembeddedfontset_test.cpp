// Experiments first.
#include "tests/fonts/fonttesthelp.h"

#include <gtest/gtest.h>
#include <cstdio>

#include "tests/support/testsupport.h"

using namespace fonttest;

TEST(Explore, Scripts)
{
    orvtest::TTempDir theDir;
    TFontRequest theSans;
    std::vector<std::string> theTexts = {"Zdzisław Łódź", "Ελληνικά", "日本語のテキスト 한국어", "العربية لا", "עברית", "हिन्दी किताब", "office ﬁ fi", "Mix: abc 日本 العربية"};
    std::vector<TLineSpec> theLines;
    int p = 0;
    for (auto& t : theTexts) { TLineSpec s; s.mPage = p++; s.mText = t; s.mRequest = theSans; theLines.push_back(s); }
    TWritten w = WriteLines(theDir.File("x.pdf"), p, theLines);
    std::string theCheck;
    printf("check %d %s\n", QpdfCheck(w.mPath, theCheck), theCheck.c_str());
    for (auto& r : PdfFonts(w.mPath)) { for (auto& c : r) printf("%s | ", c.c_str()); printf("\n"); }
    for (int i = 0; i < p; ++i) printf("[%s] -> [%s] ink %ld\n", theTexts[i].c_str(), PageText(w.mPath, i).c_str(), InkOnPage(w.mPath, i));
    system(("cp " + w.mPath + " /tmp/fonts-explore.pdf").c_str());
}
