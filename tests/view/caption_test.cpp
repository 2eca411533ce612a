// Captions and the demonstration panel's box: how many lines a caption takes, and the warning for
// a lesson whose caption the box cannot show at once (the window and the page then scroll it).

#include "view/caption.hpp"

#include "sim/lesson.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace kelvara;

namespace {

std::string words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += i == 0 ? "word" : " word";
    return s;
}

}  // namespace

TEST(Caption, LinesWrapAtBlanksAndBreaks) {
    EXPECT_EQ(view::captionLines("", 1.0), 1);
    EXPECT_EQ(view::captionLines("Short.", 1.0), 1);
    EXPECT_EQ(view::captionLines("one\ntwo\n\nfour", 1.0), 4);
    // A long paragraph takes more lines at the design's font than at the smaller floor.
    const std::string para = words(80);
    EXPECT_GT(view::captionLines(para, 1.0), view::captionLines(para, view::kCaptionFloor));
    EXPECT_GT(view::captionLines(para, 1.0), 4);
    // More lines fit at the floor than at the design's size.
    EXPECT_GT(view::captionRoom(view::kCaptionFloor), view::captionRoom(1.0));
}

TEST(Caption, EveryBundledLessonFitsItsBox) {
    for (const BundledLesson& b : bundledLessons()) {
        EXPECT_EQ(view::longCaptionWarnings(b.text, b.name), "") << b.name;
    }
}

// A caption longer than the box shows, even at its smallest font, is named by its first line; the
// lines of one paragraph count as one caption, and a short one after it says nothing.
TEST(Caption, LongCaptionsAreWarnedOfByTheirFirstLine) {
    const std::string lesson = "title Long\nsay Short.\nwait for next\nsay " + words(40) + "\nsay " + words(40) +
                               "\nsay " + words(40) + "\nwait for next\nsay Fine again.\n";
    EXPECT_EQ(view::longCaptionWarnings(lesson, "long.txt"),
              "long.txt:4: warning: the caption is longer than the box shows at once; it scrolls\n");
    EXPECT_EQ(view::longCaptionWarnings("say " + words(20) + "\n", "ok.txt"), "");
    EXPECT_EQ(view::longCaptionWarnings("jump\n", "bad.txt"), "")
        << "a lesson that does not read has its errors instead";
}
