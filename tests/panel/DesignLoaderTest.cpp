/*
 * Tests DesignLoader against a test form: each design it cannot load raises an Exception with an
 * exact message, handlers that do not fit an event are refused, bound handlers get the event's
 * arguments, later properties replace earlier ones, a design for another class is refused, and
 * accessibility texts are translated. Every load follows the same path: a fresh TTestForm, a
 * DesignLoader given the form, its meta-object and standardComponents(), then load on the object
 * that testFormDesign builds from a children fragment. The parameterised tables give each failing
 * row a readable name through PrintTo.
 */
#include "DesignLoader.h"
#include "StandardComponents.h"
#include "TCylinder.h"
#include "TLabel.h"
#include "TestForm.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// What loading these components into a test form raises, or why it did not.
std::string loadingError(const QByteArray &children)
{
    // A new form for each call, so names from an earlier load cannot clash.
    TTestForm form;
    try {
        DesignLoader(form, TTestForm::staticMetaObject, standardComponents())
            .load(testFormDesign(children.constData()));
        // On success the design itself is returned, so a comparison with an error message fails
        // and shows what loaded.
        return "loaded: " + children.toStdString();
    } catch (const Exception &error) {
        // Only Exception is caught; anything else escapes and fails the test.
        return error.Message().toStdString();
    }
}

// One component named Thing1 in a viewport, with these [name, value] pairs.
QByteArray inAViewport(const char *componentClass, const QByteArray &properties)
{
    // Puts the component called Thing1 inside View1; properties is pasted in as raw JSON, so the
    // caller passes complete [name, value] pairs.
    return QByteArray(R"({"name": "View1", "class": "TViewport3D", "children": [
                           {"name": "Thing1", "class": ")") +
           componentClass + R"(", "properties": [)" + properties + "]}]}";
}

// A design that cannot be loaded, and the whole message of what the loader
// raises for it: its structure, or a property that is not of the property's
// type, does not fit it, or that the component refuses.
struct BrokenDesign
{
    // JSON text that testFormDesign turns into the form's children.
    QByteArray children;
    // Compared with the raised message in full, not as a part of it.
    const char *message;
};

// Lets gtest show a failing row by its message instead of by its bytes.
void PrintTo(const BrokenDesign &broken, std::ostream *out)
{
    *out << broken.message;
}

class BrokenDesigns : public testing::TestWithParam<BrokenDesign>
{
};

TEST_P(BrokenDesigns, RaiseAnExceptionNamingTheFault)
{
    EXPECT_EQ(loadingError(GetParam().children), GetParam().message);
}

// The messages are pinned word for word. The number rows show how numbers are checked: 30.5 is not
// a whole number, 4294967326 is beyond a 32-bit int, whose range is printed in %g form, 70000 is
// beyond the 16-bit range of Cursor, and 1e39 is beyond the largest single-precision float.
// Separate checks reject values that the type accepts but the component cannot use, such as
// Subdivisions below their minimum, pointer shapes the scene does not show, and light settings it
// cannot draw.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenDesigns,
    testing::Values(
        BrokenDesign{R"({"name": "Thing1", "class": "TSphere"})",
                     "Class TSphere not found (component Thing1)"},
        BrokenDesign{inAViewport("TCylinder", R"(["OnClick", "Thing1Pressed"])"),
                     "Handler Thing1Pressed for Thing1.OnClick not found in TTestForm"},
        BrokenDesign{inAViewport("TCylinder", R"(["OnMouseMove", "Thing1Click"])"),
                     "Handler Thing1Click of TTestForm does not fit the event Thing1.OnMouseMove: "
                     "it is Thing1Click(TObject*), the event is "
                     "Thing1.OnMouseMove(TObject*,TShiftState,float,float,QVector3D&,QVector3D&)"},
        BrokenDesign{inAViewport("TCylinder", R"(["OnDrag", "Thing1Click"])"),
                     "Event OnDrag does not exist in TCylinder"},
        BrokenDesign{inAViewport("TCylinder", R"(["MaterialSource", "Nothing1"])"),
                     "Component Nothing1 not found for Thing1.MaterialSource"},
        BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder"},
                        {"name": "Thing1", "class": "TCylinder"}]})",
                     "A component of class TCylinder has a missing or repeated name \"Thing1\""},
        BrokenDesign{R"({"name": "Mat1", "class": "TLightMaterialSource", "children": [
                        {"name": "Label1", "class": "TLabel"}]})",
                     "A TLabel needs a 2D parent, not TLightMaterialSource"},
        BrokenDesign{inAViewport("TLightMaterialSource", R"(["Glossiness", 3])"),
                     "Property Glossiness does not exist in TLightMaterialSource"},
        BrokenDesign{inAViewport("TLightMaterialSource", R"(["Diffuse", "not a colour"])"),
                     "Invalid value \"not a colour\" for the property Diffuse of Thing1: not of "
                     "the property's type"},
        BrokenDesign{inAViewport("TLightMaterialSource", R"(["Shininess", "high"])"),
                     "Invalid value \"high\" for the property Shininess of Thing1: not of the "
                     "property's type"},
        // Numbers that do not fit their property are refused, not bent.
        BrokenDesign{inAViewport("TLightMaterialSource", R"(["Shininess", 30.5])"),
                     "Invalid value 30.5 for the property Shininess of Thing1: not a whole number"},
        BrokenDesign{inAViewport("TLightMaterialSource", R"(["Shininess", 4294967326])"),
                     "Invalid value 4294967326 for the property Shininess of Thing1: out of "
                     "range -2.14748e+09 to 2.14748e+09"},
        BrokenDesign{
            inAViewport("TCylinder", R"(["Cursor", 70000])"),
            "Invalid value 70000 for the property Cursor of Thing1: out of range -32768 to 32767"},
        BrokenDesign{inAViewport("TCylinder", R"(["Cursor", -2])"),
                     "Cursor -2 of Thing1 is not a pointer shape the scene shows (0 the arrow, "
                     "-21 the hand)"},
        BrokenDesign{inAViewport("TCylinder", R"(["SubdivisionsAxes", -5])"),
                     "SubdivisionsAxes of Thing1 must be at least 3, not -5"},
        BrokenDesign{inAViewport("TCylinder", R"(["SubdivisionsAxes", 2])"),
                     "SubdivisionsAxes of Thing1 must be at least 3, not 2"},
        BrokenDesign{inAViewport("TCylinder", R"(["SubdivisionsCap", 0])"),
                     "SubdivisionsCap of Thing1 must be at least 1, not 0"},
        BrokenDesign{inAViewport("TCylinder", R"(["SubdivisionsHeight", -1])"),
                     "SubdivisionsHeight of Thing1 must be at least 1, not -1"},
        BrokenDesign{inAViewport("TCylinder", R"(["Width", 1e39])"),
                     "Invalid value 1e+39 for the property Width of Thing1: out of range"},
        BrokenDesign{inAViewport("TCylinder", R"(["Position", [0, 1e39, 0]])"),
                     "Invalid value [0,1e+39,0] for the property Position of Thing1: needs 3 "
                     "numbers of single precision"},
        // A light the drawing cannot show as stored.
        BrokenDesign{inAViewport("TLight", R"(["LightType", "ltSpot"])"),
                     "LightType ltSpot of Thing1 cannot be drawn: lights are directional"},
        BrokenDesign{inAViewport("TLight", R"(["LightType", "ltPoint"])"),
                     "LightType ltPoint of Thing1 cannot be drawn: lights are directional"},
        BrokenDesign{inAViewport("TLight", R"(["SpotCutOff", 45])"),
                     "SpotCutOff 45 of Thing1 cannot be drawn: lights shine all around (180)"},
        BrokenDesign{inAViewport("TLight", R"(["Visible", false])"),
                     "Visible false of Thing1 hides nothing: Enabled switches a light off"}));

// A handler bound to an event whose arguments it does not take.
struct Misfit
{
    // The event property the handler is bound to.
    const char *event;
    // A handler name that TTestForm has.
    const char *handler;
    // Some rows give only "Name(", so only the handler's name and the opening bracket are checked,
    // not its parameters.
    const char *handlerSignature;
    // The event's parameter list, as the loader prints it.
    const char *eventParameters;
};

// Names a row by its event and handler, since the rows share handler names.
void PrintTo(const Misfit &misfit, std::ostream *out)
{
    *out << misfit.event << " " << misfit.handlerSignature;
}

class MisfitHandlers : public testing::TestWithParam<Misfit>
{
};

// The exact text the loader prints for each event's parameters, matching the messages in the
// BrokenDesigns table.
constexpr const char *ClickParameters = "(TObject*)";
constexpr const char *MoveParameters = "(TObject*,TShiftState,float,float,QVector3D&,QVector3D&)";

// Checks for three parts in the message, not for the whole text.
TEST_P(MisfitHandlers, AreRefusedNamingHandlerEventAndBothSignatures)
{
    const Misfit &misfit = GetParam();
    // Builds the single pair ["event", "handler"] as JSON text.
    const std::string message = loadingError(inAViewport(
        "TCylinder", QByteArray("[\"") + misfit.event + "\", \"" + misfit.handler + "\"]"));
    for (const char *part : {misfit.handlerSignature, misfit.event, misfit.eventParameters})
        EXPECT_NE(message.find(part), std::string::npos) << part << " not in: " << message;
}

// Thing1Counted is refused although its printed parameters match OnClick's, so the fit check
// covers more than the parameter list.
INSTANTIATE_TEST_SUITE_P(
    Table, MisfitHandlers,
    testing::Values(Misfit{"OnClick", "Thing1Number", "Thing1Number(int)", ClickParameters},
                    Misfit{"OnClick", "Thing1Text", "Thing1Text(QString)", ClickParameters},
                    Misfit{"OnClick", "Thing1Form", "Thing1Form(TTestForm*)", ClickParameters},
                    Misfit{"OnClick", "Thing1Counted", "Thing1Counted(TObject*)", ClickParameters},
                    Misfit{"OnClick", "Thing1MouseMove", "Thing1MouseMove(", ClickParameters},
                    Misfit{"OnMouseMove", "Thing1Click", "Thing1Click(TObject*)", MoveParameters},
                    Misfit{"OnMouseMove", "Thing1MoveCopied", "Thing1MoveCopied(", MoveParameters},
                    Misfit{"OnMouseMove", "Thing1MoveDoubles", "Thing1MoveDoubles(",
                           MoveParameters},
                    Misfit{"OnMouseMove", "Thing1MoveFlags", "Thing1MoveFlags(", MoveParameters}));

// A form with one cylinder whose events are bound to the form's handlers.
struct BoundForm
{
    // Loads in the constructor, so each test starts with both events already bound.
    BoundForm()
    {
        DesignLoader(form, TTestForm::staticMetaObject, standardComponents())
            .load(testFormDesign(R"(
            {"name": "View1", "class": "TViewport3D", "children": [
                {"name": "Thing1", "class": "TCylinder",
                 "properties": [["OnClick", "Thing1Click"],
                                ["OnMouseMove", "Thing1MouseMove"]]}]})"));
        // Stays null if the loader made no Thing1; the test asserts on that.
        thing = form.findChild<TCylinder *>("Thing1");
    }

    // Declared before thing, so it exists when the constructor body looks for the cylinder.
    TTestForm form;
    TCylinder *thing = nullptr;
};

// The test sets the form's onClick and onMove hooks, then fires the cylinder's events and checks
// what arrived.
TEST(DesignLoader, HandlersGetTheEventsArgumentsAndWriteBackThroughReferences)
{
    BoundForm bound;
    ASSERT_TRUE(bound.thing);
    TObject *clickSender = nullptr;
    bound.form.onClick = [&](TObject *sender) { clickSender = sender; };
    bound.thing->Click();
    EXPECT_EQ(clickSender, bound.thing);

    // Holds copies, so later writes to pos and dir cannot change what the handler saw.
    struct
    {
        TObject *sender = nullptr;
        TShiftState shift;
        float x = 0, y = 0;
        QVector3D pos, dir;
    } seen;
    bound.form.onMove = [&](TObject *sender, TShiftState shift, float x, float y, QVector3D &pos,
                            QVector3D &dir) {
        // Records first and writes afterwards, so seen keeps the caller's values (1,2,3) and
        // (0,1,0).
        seen = {sender, shift, x, y, pos, dir};
        pos = QVector3D(7, 8, 9);
        dir = QVector3D(0, 0, -1);
    };
    QVector3D pos(1, 2, 3), dir(0, 1, 0);
    // pos and dir go in by reference; the last two checks prove that the handler's writes reach
    // the caller.
    bound.thing->MouseMove(Toolkit::ssShift | Toolkit::ssLeft, 12.5f, -3.25f, pos, dir);
    EXPECT_EQ(seen.sender, bound.thing);
    EXPECT_EQ(seen.shift, Toolkit::ssShift | Toolkit::ssLeft);
    EXPECT_EQ(seen.x, 12.5f);
    EXPECT_EQ(seen.y, -3.25f);
    EXPECT_EQ(seen.pos, QVector3D(1, 2, 3));
    EXPECT_EQ(seen.dir, QVector3D(0, 1, 0));
    EXPECT_EQ(pos, QVector3D(7, 8, 9));
    EXPECT_EQ(dir, QVector3D(0, 0, -1));
}

// A quaternion stored after the angles sets the turn, while rotationAngle still reports the
// angles. The stored [1,0,0,0] is in x,y,z,w order, so it becomes QQuaternion(0,1,0,0), whose
// scalar comes first. The binding stored last is still applied.
TEST(DesignLoader, QuaternionAfterAnglesReplacesTheirTurn)
{
    TTestForm form;
    DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(testFormDesign(R"(
        {"name": "View1", "class": "TViewport3D", "children": [
            {"name": "Thing1", "class": "TCylinder",
             "properties": [["RotationAngle", [0, 90, 0]], ["Quaternion", [1, 0, 0, 0]],
                            ["OnClick", "Thing1Click"]]}]})"));
    const auto *thing = form.findChild<TCylinder *>("Thing1");
    ASSERT_TRUE(thing);
    EXPECT_TRUE(qFuzzyCompare(thing->quaternion(), QQuaternion(0, 1, 0, 0)));
    EXPECT_EQ(thing->rotationAngle(), QVector3D(0, 90, 0));
    EXPECT_TRUE(thing->OnClick);
}

TEST(DesignLoader, DesignForAnotherClassIsRefused)
{
    TTestForm form;
    // The same design, stored for the class TForm1, so only the class name differs.
    QJsonObject other = testFormDesign("");
    other["class"] = "TForm1";
    EXPECT_THROW(DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(other),
                 Exception);
}

} // namespace

// Gives each text of one context a marked translation; none for other contexts.
class MarkingTranslator : public QTranslator
{
public:
    // Keeps the context that this translator answers for.
    explicit MarkingTranslator(const char *context) : m_context(context) {}
    bool isEmpty() const override { return false; }
    // Wraps the source as "<source>" for its own context and returns a null string for any other
    // context.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return m_context == context ? QStringLiteral("<%1>").arg(QString::fromUtf8(source))
                                    : QString();
    }

private:
    QByteArray m_context;
};

TEST(DesignLoader, TranslatesTheTextsForAssistiveTechnologyInTheFormClassContext)
{
    // The context is the form class's name.
    MarkingTranslator translator("TTestForm");
    QCoreApplication::installTranslator(&translator);
    TTestForm form;
    DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(testFormDesign(R"(
        {"name": "View1", "class": "TViewport3D", "children": [
            {"name": "Thing1", "class": "TCylinder",
             "properties": [["AccessibleDescription", "Opens the door"]]},
            {"name": "Label1", "class": "TLabel", "properties": [["Text", "Opens the door"]]}]})"));
    // Removed before the checks, so the marked text shows that translation happened during the
    // load.
    QCoreApplication::removeTranslator(&translator);

    // Only the accessibility text is translated; a label's displayed text stays as designed.
    EXPECT_EQ(form.findChild<TCylinder *>("Thing1")->accessibleDescription(),
              QStringLiteral("<Opens the door>"));
    // What the design shows stays as designed.
    EXPECT_EQ(form.findChild<TLabel *>("Label1")->text(), QStringLiteral("Opens the door"));
}
