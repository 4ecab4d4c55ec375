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

QJsonObject design(const char *children)
{
    const QByteArray json = QByteArray(R"({"name": "TestForm1", "class": "TTestForm",
                                           "children": [)") +
                            children + "]}";
    return QJsonDocument::fromJson(json).object();
}

struct BrokenDesign
{
    const char *children;
    const char *messagePart; // the error names what is wrong
};

void PrintTo(const BrokenDesign &broken, std::ostream *out)
{
    *out << broken.messagePart;
}

class BrokenDesigns : public testing::TestWithParam<BrokenDesign>
{
};

TEST_P(BrokenDesigns, RaiseAnExceptionNamingTheFault)
{
    TTestForm form;
    const BrokenDesign &broken = GetParam();
    try {
        DesignLoader(form, TTestForm::staticMetaObject, standardComponents())
            .load(design(broken.children));
        FAIL() << "loaded: " << broken.children;
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String(broken.messagePart)))
            << error.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenDesigns,
    testing::Values(BrokenDesign{R"({"name": "Thing1", "class": "TSphere"})", "TSphere"},
                    BrokenDesign{R"({"name": "Thing1", "class": "TLightMaterialSource",
                        "properties": [["Glossiness", 3]]})",
                                 "Glossiness"},
                    BrokenDesign{R"({"name": "Thing1", "class": "TLightMaterialSource",
                        "properties": [["Diffuse", "not a colour"]]})",
                                 "Diffuse"},
                    BrokenDesign{R"({"name": "Thing1", "class": "TLightMaterialSource",
                        "properties": [["Shininess", "high"]]})",
                                 "Shininess"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["OnClick", "Thing1Pressed"]]}]})",
                                 "Thing1Pressed"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["OnMouseMove", "Thing1Click"]]}]})",
                                 "Thing1Click"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["OnDrag", "Thing1Click"]]}]})",
                                 "OnDrag"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["MaterialSource", "Nothing1"]]}]})",
                                 "Nothing1"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder"},
                        {"name": "Thing1", "class": "TCylinder"}]})",
                                 "Thing1"},
                    BrokenDesign{R"({"name": "Mat1", "class": "TLightMaterialSource", "children": [
                        {"name": "Label1", "class": "TLabel"}]})",
                                 "TLabel"},
                    // Numbers that do not fit their property are refused, not bent.
                    BrokenDesign{R"({"name": "Thing1", "class": "TLightMaterialSource",
                        "properties": [["Shininess", 30.5]]})",
                                 "Shininess"},
                    BrokenDesign{R"({"name": "Thing1", "class": "TLightMaterialSource",
                        "properties": [["Shininess", 4294967326]]})",
                                 "Shininess"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["Cursor", 70000]]}]})",
                                 "Cursor"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["Cursor", -2]]}]})",
                                 "Cursor"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["SubdivisionsAxes", -5]]}]})",
                                 "SubdivisionsAxes"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["SubdivisionsAxes", 2]]}]})",
                                 "SubdivisionsAxes"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["SubdivisionsCap", 0]]}]})",
                                 "SubdivisionsCap"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["SubdivisionsHeight", -1]]}]})",
                                 "SubdivisionsHeight"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["Width", 1e39]]}]})",
                                 "Width"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Thing1", "class": "TCylinder",
                         "properties": [["Position", [0, 1e39, 0]]]}]})",
                                 "Position"},
                    // A light the drawing cannot show as stored.
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Light1", "class": "TLight",
                         "properties": [["LightType", "ltSpot"]]}]})",
                                 "LightType"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Light1", "class": "TLight",
                         "properties": [["LightType", "ltPoint"]]}]})",
                                 "LightType"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Light1", "class": "TLight",
                         "properties": [["SpotCutOff", 45]]}]})",
                                 "SpotCutOff"},
                    BrokenDesign{R"({"name": "View1", "class": "TViewport3D", "children": [
                        {"name": "Light1", "class": "TLight",
                         "properties": [["Visible", false]]}]})",
                                 "Visible"}));

// A handler bound to an event whose arguments it does not take.
struct Misfit
{
    const char *event;
    const char *handler;
    const char *handlerSignature;
    const char *eventParameters;
};

void PrintTo(const Misfit &misfit, std::ostream *out)
{
    *out << misfit.event << " " << misfit.handlerSignature;
}

class MisfitHandlers : public testing::TestWithParam<Misfit>
{
};

constexpr const char *ClickParameters = "(TObject*)";
constexpr const char *MoveParameters = "(TObject*,TShiftState,float,float,QVector3D&,QVector3D&)";

TEST_P(MisfitHandlers, AreRefusedNamingHandlerEventAndBothSignatures)
{
    const Misfit &misfit = GetParam();
    const QByteArray children = QByteArray(R"({"name": "View1", "class": "TViewport3D",
        "children": [{"name": "Thing1", "class": "TCylinder", "properties": [[")") +
                                misfit.event + R"(", ")" + misfit.handler + R"("]]}]})";
    TTestForm form;
    try {
        DesignLoader(form, TTestForm::staticMetaObject, standardComponents())
            .load(design(children.constData()));
        FAIL() << "bound " << misfit.handlerSignature;
    } catch (const Exception &error) {
        const std::string message = error.Message().toStdString();
        for (const char *part : {misfit.handlerSignature, misfit.event, misfit.eventParameters})
            EXPECT_NE(message.find(part), std::string::npos) << part << " not in: " << message;
    }
}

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
    BoundForm()
    {
        DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(design(R"(
            {"name": "View1", "class": "TViewport3D", "children": [
                {"name": "Thing1", "class": "TCylinder",
                 "properties": [["OnClick", "Thing1Click"],
                                ["OnMouseMove", "Thing1MouseMove"]]}]})"));
        thing = form.findChild<TCylinder *>("Thing1");
    }

    TTestForm form;
    TCylinder *thing = nullptr;
};

TEST(DesignLoader, HandlersGetTheEventsArgumentsAndWriteBackThroughReferences)
{
    BoundForm bound;
    ASSERT_TRUE(bound.thing);
    TObject *clickSender = nullptr;
    bound.form.onClick = [&](TObject *sender) { clickSender = sender; };
    bound.thing->Click();
    EXPECT_EQ(clickSender, bound.thing);

    struct
    {
        TObject *sender = nullptr;
        TShiftState shift;
        float x = 0, y = 0;
        QVector3D pos, dir;
    } seen;
    bound.form.onMove = [&](TObject *sender, TShiftState shift, float x, float y, QVector3D &pos,
                            QVector3D &dir) {
        seen = {sender, shift, x, y, pos, dir};
        pos = QVector3D(7, 8, 9);
        dir = QVector3D(0, 0, -1);
    };
    QVector3D pos(1, 2, 3), dir(0, 1, 0);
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

TEST(DesignLoader, QuaternionAfterAnglesReplacesTheirTurn)
{
    TTestForm form;
    DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(design(R"(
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
    QJsonObject other = design("");
    other["class"] = "TForm1";
    EXPECT_THROW(DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(other),
                 Exception);
}

} // namespace

// Gives each text of one context a marked translation; none for other contexts.
class MarkingTranslator : public QTranslator
{
public:
    explicit MarkingTranslator(const char *context) : m_context(context) {}
    bool isEmpty() const override { return false; }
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
    MarkingTranslator translator("TTestForm");
    QCoreApplication::installTranslator(&translator);
    TTestForm form;
    DesignLoader(form, TTestForm::staticMetaObject, standardComponents()).load(design(R"(
        {"name": "View1", "class": "TViewport3D", "children": [
            {"name": "Thing1", "class": "TCylinder",
             "properties": [["AccessibleDescription", "Opens the door"]]},
            {"name": "Label1", "class": "TLabel", "properties": [["Text", "Opens the door"]]}]})"));
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(form.findChild<TCylinder *>("Thing1")->accessibleDescription(),
              QStringLiteral("<Opens the door>"));
    // What the design shows stays as designed.
    EXPECT_EQ(form.findChild<TLabel *>("Label1")->text(), QStringLiteral("Opens the door"));
}
