/*
 * Checks that the real TForm1 matches its stored design and behaves as designed. holdsStoredValue
 * reads one property and compares it with the stored JSON by kind, and expectStoredValues walks
 * the stored design's node tree, finds each named component on the form, checks each non-event
 * property and counts the checks. Other tests check the scene's parenting, one handler's effect
 * and how the viewport fills the form when it is resized.
 */
#include "Unit1.h"

#include "DesignLoader.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QPointF>
#include <QQuaternion>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Design : public testing::Test
{
protected:
    // A new form for each test, so changes from one test, such as a resize, do not carry over.
    void SetUp() override { form = std::make_unique<TForm1>(nullptr); }

    std::unique_ptr<TForm1> form;
};

// Whether a property's value is what the design stores, read the design's way:
// colours "#AARRGGBB", quaternions (x, y, z, w), enums by key, components by name.
::testing::AssertionResult holdsStoredValue(const QObject &object, const QMetaProperty &property,
                                            const QJsonValue &stored)
{
    const QVariant actual = property.read(&object);
    bool same = false;
    // Enums are stored by key name, so the read value is turned into its key.
    if (property.isEnumType()) {
        same = stored.toString() == QLatin1String(property.enumerator().valueToKey(actual.toInt()));
    } else if (property.metaType().flags() & QMetaType::PointerToQObject) {
        const QObject *component = actual.value<QObject *>();
        same = component && component->objectName() == stored.toString();
    } else if (stored.isArray()) {
        const QJsonArray n = stored.toArray();
        const auto at = [&](int i) { return float(n.at(i).toDouble()); };
        switch (n.size()) {
        case 2:
            same = actual.toPointF() == QPointF(at(0), at(1));
            break;
        case 3:
            same = actual.value<QVector3D>() == QVector3D(at(0), at(1), at(2));
            break;
        case 4:
            same =
                qFuzzyCompare(actual.value<QQuaternion>(), QQuaternion(at(3), at(0), at(1), at(2)));
            break;
        }
    } else if (stored.isDouble()) {
        // A float property reads back as the stored number rounded to float, for example 0.1 as
        // 0.100000001, so either form matches.
        same = actual.toDouble() == double(float(stored.toDouble())) ||
               actual.toDouble() == stored.toDouble();
    } else if (property.metaType().id() == QMetaType::QColor) {
        // Colours are compared as "#AARRGGBB" text, ignoring case.
        same = actual.value<QColor>()
                   .name(QColor::HexArgb)
                   .compare(stored.toString(), Qt::CaseInsensitive) == 0;
    } else {
        same = actual == stored.toVariant();
    }
    if (same)
        return ::testing::AssertionSuccess();
    // The stored value is wrapped in an array because QJsonDocument can only write an array or an
    // object.
    return ::testing::AssertionFailure()
           << object.objectName().toStdString() << "." << property.name() << " is "
           << actual.toString().toStdString() << ", the design stores "
           << QJsonDocument(QJsonArray{stored}).toJson(QJsonDocument::Compact).toStdString();
}

void expectStoredValues(const QObject &root, const QJsonObject &node, int &checked)
{
    const QString name = node.value("name").toString();
    // A node may be the form itself; any other name is searched for among all its descendants.
    const QObject *object = root.objectName() == name ? &root : root.findChild<QObject *>(name);
    // An assertion here stops only this call, so the walk of the other nodes goes on.
    ASSERT_TRUE(object) << "no component " << name.toStdString();
    for (const QJsonValue &entry : node.value("properties").toArray()) {
        const QString property = entry.toArray().at(0).toString();
        if (property.startsWith(QLatin1String("On")))
            continue; // events: bound, not stored
        // A stored property the component does not have fails here instead of being skipped.
        const int index = object->metaObject()->indexOfProperty(property.toLatin1());
        ASSERT_GE(index, 0) << property.toStdString();
        EXPECT_TRUE(holdsStoredValue(*object, object->metaObject()->property(index),
                                     entry.toArray().at(1)));
        ++checked;
    }
    // Children share root and the counter, so one total covers the whole design.
    for (const QJsonValue &child : node.value("children").toArray())
        expectStoredValues(root, child.toObject(), checked);
}

TEST_F(Design, EveryStoredValueReadsBackAsStored)
{
    int checked = 0;
    expectStoredValues(*form, DesignLoader::storedDesign(TForm1::staticMetaObject), checked);
    // Guards against a walk that found nothing to check and so passed.
    EXPECT_GT(checked, 30);
}

TEST_F(Design, TheDescriptionIsFourteenCharactersWithAFullwidthHyphen)
{
    const QString text = form->Label2->text();
    ASSERT_EQ(text.size(), 14);
    // The eighth character must be U+FF0D, not an ASCII hyphen.
    EXPECT_EQ(text.at(7).unicode(), 0xFF0D);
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

TEST_F(Design, MouseMoveHandlerTurnsTheCylindersPointerIntoAHand)
{
    QVector3D rayPos, rayDir;
    // An empty shift state and any ray are enough to fire the form's handler.
    form->Cylinder1->MouseMove({}, 1.0f, 2.0f, rayPos, rayDir);
    EXPECT_EQ(form->Cylinder1->cursor(), crHandPoint);
}

TEST_F(Design, ViewportFillsTheClientAreaWhenResized)
{
    form->show();
    // Once shown, the viewport covers the form's 386 by 261 client area, and after the resize its
    // full 500 by 300.
    EXPECT_EQ(form->Viewport3D1->geometry(), QRect(0, 0, 386, 261));
    form->resize(500, 300);
    EXPECT_EQ(form->Viewport3D1->geometry(), QRect(0, 0, 500, 300));
    // Labels keep their pixel places.
    EXPECT_EQ(form->Label1->geometry(), QRect(168, 128, 50, 15));
}

} // namespace
