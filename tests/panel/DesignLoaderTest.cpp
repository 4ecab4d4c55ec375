#include "DesignLoader.h"
#include "TCylinder.h"
#include "TestForm.h"

#include <QJsonDocument>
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
        DesignLoader(form, TTestForm::staticMetaObject).load(design(broken.children));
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
                                 "TLabel"}));

TEST(DesignLoader, QuaternionAfterAnglesReplacesTheirTurn)
{
    TTestForm form;
    DesignLoader(form, TTestForm::staticMetaObject).load(design(R"(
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
    EXPECT_THROW(DesignLoader(form, TTestForm::staticMetaObject).load(other), Exception);
}

} // namespace
