#include "Unit1.h"

#include <QColor>
#include <QPointF>
#include <QQuaternion>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Value
{
    const char *component; // "" for the form itself
    const char *property;
    QVariant expected;
};

bool same(const QVariant &actual, const QVariant &expected)
{
    if (expected.metaType().id() == QMetaType::QQuaternion)
        return qFuzzyCompare(actual.value<QQuaternion>(), expected.value<QQuaternion>());
    if (expected.metaType().id() == QMetaType::Float)
        return actual.toFloat() == expected.toFloat();
    return actual == expected;
}

class Design : public testing::Test
{
protected:
    void SetUp() override { form = std::make_unique<TForm1>(nullptr); }

    QObject &component(const char *name) const
    {
        if (*name == '\0')
            return *form;
        QObject *found = form->findChild<QObject *>(name);
        if (!found)
            throw std::runtime_error(std::string("no component ") + name);
        return *found;
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(Design, EveryStoredValueIsInEffect)
{
    const QString description = QString::fromUtf16(u"ドライブのドア\uFF0Dを開閉します");
    const Value values[] = {
        {"", "Caption", QString("kelsor  ver1.00 2012.9.27")},
        {"", "ClientWidth", 386},
        {"", "ClientHeight", 261},
        {"", "Left", 0},
        {"", "Top", 0},
        {"Viewport3D1", "Align", QVariant::fromValue(TAlign::alClient)},
        {"Viewport3D1", "Color", QColor::fromRgba(0xFFE1E1D9)},
        {"Cylinder1", "Position", QVector3D(0, 0, 0)},
        {"Cylinder1", "Width", 10.0f},
        {"Cylinder1", "Height", 6.0f},
        {"Cylinder1", "Depth", 0.9928955435752869f},
        {"Cylinder1", "RotationAngle", QVector3D(20, 0, 0)},
        {"Cylinder1", "Quaternion", QQuaternion(0.984807789325714f, 0.173648178577423f, 0, 0)},
        {"Cylinder1", "SubdivisionsAxes", 12},
        {"Cylinder1", "SubdivisionsCap", 1},
        {"Cylinder1", "SubdivisionsHeight", 1},
        {"Cylinder1", "HitTest", true},
        {"Cylinder1", "Cursor", QVariant::fromValue<qint16>(crDefault)},
        {"Light1", "LightType", QVariant::fromValue(TLight::ltDirectional)},
        {"Light1", "Color", QColor::fromRgba(0xFFFFFFFF)},
        {"Light1", "SpotCutOff", 180.0f},
        {"Light1", "Position", QVector3D(-8.921684f, 0.03106928f, 0)},
        {"Light1", "RotationAngle", QVector3D(5.988884f, 33.81738f, 346.3959f)},
        {"Light1", "Quaternion",
         QQuaternion(0.946938097476959f, 0.0840300023555756f, 0.28248593211174f,
                     -0.128251358866692f)},
        {"Light1", "Width", 1.0f},
        {"Light1", "Height", 1.0f},
        {"Light1", "Depth", 1.0f},
        {"Light1", "Enabled", true},
        {"Label1", "Position", QPointF(168, 128)},
        {"Label1", "Width", 50.0},
        {"Label1", "Height", 15.0},
        {"Label1", "Text", QString("CLOSE")},
        {"Label2", "Position", QPointF(104, 200)},
        {"Label2", "Width", 200.0},
        {"Label2", "Height", 25.0},
        {"Label2", "Text", description},
        {"LightMaterialSource1", "Diffuse", QColor::fromRgba(0xFFFFFFFF)},
        {"LightMaterialSource1", "Ambient", QColor::fromRgba(0xFF202020)},
        {"LightMaterialSource1", "Emissive", QColor::fromRgba(0x00000000)},
        {"LightMaterialSource1", "Specular", QColor::fromRgba(0xFF606060)},
        {"LightMaterialSource1", "Shininess", 30},
    };
    for (const Value &value : values) {
        const QVariant actual = component(value.component).property(value.property);
        EXPECT_TRUE(same(actual, value.expected))
            << value.component << "." << value.property << " is " << actual.toString().toStdString()
            << ", not " << value.expected.toString().toStdString();
    }
}

TEST_F(Design, TheDescriptionIsFourteenCharactersWithAFullwidthHyphen)
{
    const QString text = form->Label2->text();
    ASSERT_EQ(text.size(), 14);
    EXPECT_EQ(text.at(7).unicode(), 0xFF0D);
}

TEST_F(Design, PublishedFieldsAreTheDesignsComponents)
{
    EXPECT_EQ(form->Viewport3D1, &component("Viewport3D1"));
    EXPECT_EQ(form->LightMaterialSource1, &component("LightMaterialSource1"));
    EXPECT_EQ(form->Cylinder1, &component("Cylinder1"));
    EXPECT_EQ(form->Light1, &component("Light1"));
    EXPECT_EQ(form->Label1, &component("Label1"));
    EXPECT_EQ(form->Label2, &component("Label2"));
    EXPECT_EQ(form->objectName(), "Form1");
}

TEST_F(Design, TheSceneTreeIsAsStored)
{
    EXPECT_EQ(form->Viewport3D1->parent(), form.get());
    for (QObject *child :
         {static_cast<QObject *>(form->Cylinder1), static_cast<QObject *>(form->Light1),
          static_cast<QObject *>(form->Label1), static_cast<QObject *>(form->Label2)})
        EXPECT_EQ(child->parent(), form->Viewport3D1) << child->objectName().toStdString();
    // The material belongs to the form, not to the scene.
    EXPECT_EQ(form->LightMaterialSource1->parent(), form.get());
    EXPECT_EQ(form->Cylinder1->materialSource(), form->LightMaterialSource1);
}

TEST_F(Design, HandlersAreBoundAndLabelsLetThePointerThrough)
{
    EXPECT_TRUE(form->Cylinder1->OnClick);
    EXPECT_TRUE(form->Cylinder1->OnMouseMove);
    EXPECT_TRUE(form->Label1->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(form->Label2->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(form->Label1->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_TRUE(form->Label1->wordWrap());
}

TEST_F(Design, MouseMoveHandlerTurnsTheCylindersPointerIntoAHand)
{
    QVector3D rayPos, rayDir;
    form->Cylinder1->MouseMove({}, 1.0f, 2.0f, rayPos, rayDir);
    EXPECT_EQ(form->Cylinder1->cursor(), crHandPoint);
}

TEST_F(Design, ViewportFillsTheClientAreaWhenResized)
{
    form->show();
    EXPECT_EQ(form->Viewport3D1->geometry(), QRect(0, 0, 386, 261));
    form->resize(500, 300);
    EXPECT_EQ(form->Viewport3D1->geometry(), QRect(0, 0, 500, 300));
    // Labels keep their pixel places.
    EXPECT_EQ(form->Label1->geometry(), QRect(168, 128, 50, 15));
}

} // namespace
