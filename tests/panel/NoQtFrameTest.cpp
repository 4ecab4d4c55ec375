#include "DesignLoader.h"
#include "StackProbe.h"
#include "StandardComponents.h"
#include "TCylinder.h"
#include "TestForm.h"

#include <gtest/gtest.h>

// What the loader and the events it binds call (setters, handlers) may throw,
// and the exception goes back to the loader's caller or to the toolkit's
// guarded call: so no frame of Qt's may stand between, as Qt's code is not
// made to be unwound. Called straight from the test, nothing of Qt's is on
// the stack but what the loader or the binding would put there.
namespace {

TEST(NoQtFrame, StandsBetweenTheLoaderAndTheSettersItCalls)
{
    ASSERT_FALSE(qtFrameOnStack()) << "the test itself runs inside Qt's code";
    ComponentClasses classes = standardComponents();
    classes.append(componentClassOf<TStackProbe>());
    TTestForm form;
    DesignLoader(form, TTestForm::staticMetaObject, classes).load(testFormDesign(R"(
        {"name": "Probe1", "class": "TStackProbe",
         "properties": [["Number", 3], ["Partner", "Probe2"]]},
        {"name": "Probe2", "class": "TStackProbe"})"));
    const auto *probe = form.findChild<TStackProbe *>("Probe1");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->number(), 3);
    EXPECT_EQ(probe->partner(), form.findChild<TStackProbe *>("Probe2"));
    EXPECT_EQ(probe->qtFramesSeen, QList<bool>({false, false}));
}

TEST(NoQtFrame, StandsBetweenAnEventAndTheHandlerBoundToIt)
{
    TTestForm form;
    DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(testFormDesign(R"(
        {"name": "View1", "class": "TViewport3D", "children": [
            {"name": "Thing1", "class": "TCylinder",
             "properties": [["OnClick", "Thing1Click"], ["OnMouseMove", "Thing1MouseMove"]]}]})"));
    auto *thing = form.findChild<TCylinder *>("Thing1");
    ASSERT_TRUE(thing);
    QList<bool> seen;
    form.onClick = [&](TObject *) { seen.append(qtFrameOnStack()); };
    form.onMove = [&](TObject *, TShiftState, float, float, QVector3D &, QVector3D &) {
        seen.append(qtFrameOnStack());
    };
    ASSERT_FALSE(qtFrameOnStack()) << "the test itself runs inside Qt's code";
    thing->Click();
    QVector3D pos, dir;
    thing->MouseMove(Toolkit::ssLeft, 1, 2, pos, dir);
    EXPECT_EQ(seen, QList<bool>({false, false}));
}

} // namespace
