#include "RecordingMci.h"
#include "Unit1.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

struct Step
{
    std::uint32_t answer;   // what the drive answers to this click's command
    std::u16string command; // the command sent
    float height;           // the cylinder afterwards
    const char *caption;    // the caption afterwards
};

// The door state lives for the whole process, so all clicks are in one test.
TEST(Toggle, AlternatesCloseAndOpenWhateverTheDriveAnswers)
{
    const auto form = std::make_unique<TForm1>(nullptr);
    Form1 = form.get();
    ASSERT_EQ(form->Cylinder1->height(), 6.0f);
    ASSERT_EQ(form->Label1->text(), "CLOSE");

    const Step steps[] = {
        {0, u"Set CDaudio Door Closed", 2.0f, "OPEN"},
        {0, u"Set CDaudio Door Open", 6.0f, "CLOSE"},
        {0, u"Set CDaudio Door Closed", 2.0f, "OPEN"},
        // Failures are not looked at: the toggle moves on all the same.
        {13, u"Set CDaudio Door Open", 6.0f, "CLOSE"},
        {10, u"Set CDaudio Door Closed", 2.0f, "OPEN"},
        {~0u, u"Set CDaudio Door Open", 6.0f, "CLOSE"},
    };
    for (const Step &step : steps) {
        RecordingMci::answer = step.answer;
        RecordingMci::sent.clear();
        form->Cylinder1->Click(); // as the viewport does, through the design's binding

        ASSERT_EQ(RecordingMci::sent.size(), 1u);
        const SentCommand &sent = RecordingMci::sent.front();
        EXPECT_TRUE(sent.command == step.command);
        // The panel shows the new state before the command goes out.
        EXPECT_EQ(sent.height, step.height);
        EXPECT_EQ(sent.caption, step.caption);
        EXPECT_EQ(form->Cylinder1->height(), step.height);
        EXPECT_EQ(form->Label1->text(), step.caption);
    }
    Form1 = nullptr;
}

TEST(Toggle, HeightChangeKeepsPlaceWidthDepthAndTurn)
{
    const auto form = std::make_unique<TForm1>(nullptr);
    TCylinder &cylinder = *form->Cylinder1;
    const QVector3D position = cylinder.position();
    const QQuaternion turn = cylinder.quaternion();
    const float width = cylinder.width();
    const float depth = cylinder.depth();

    cylinder.setHeight(2.0f);
    EXPECT_EQ(cylinder.position(), position);
    EXPECT_EQ(cylinder.quaternion(), turn);
    EXPECT_EQ(cylinder.width(), width);
    EXPECT_EQ(cylinder.depth(), depth);
}

} // namespace
