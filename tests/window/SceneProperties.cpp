/*
 * Checks that each listed property change alters the rendered picture and can be undone back to
 * the exact original. It also checks that every toolkit property of the four scene components is
 * either listed as drawn or has a stated reason for not being drawn. apply records the old values,
 * including the quaternion beside any turn given as angles, and undo restores them in reverse.
 * Each change's set-up is applied before the change and undone after it, so the measured change
 * sits inside its set-up. toolkitProperties finds where the T-named classes begin, so inherited
 * toolkit properties are covered and Qt's own properties are not.
 */
#include "ShownPanel.h"

#include <QMetaProperty>
#include <gtest/gtest.h>
#include <map>
#include <set>

// Every property of the scene's components either shows in the picture or is
// known not to, for a stated reason: a value the loader sets and the drawing
// silently ignores would be a design that lies.
namespace {

// component is an object name looked up among the form's children, and value goes through
// QObject::setProperty.
struct Change
{
    const char *component;
    const char *property;
    QVariant value;
};

// A change that must show in the picture, made after the changes that set
// the scene up for it.
struct DrawnChange
{
    Change change;
    std::vector<Change> setUp;
};

const std::vector<DrawnChange> &drawnChanges()
{
    static const QColor dim = QColor::fromRgba(0xFF404040); // leaves room for the highlight
    // EachChangeShowsInThePicture runs every entry in order, and
    // EveryPropertyIsDrawnOrKnownNotToBe counts each component.property key as drawn. Specular and
    // Shininess first dim the diffuse colour.
    static const std::vector<DrawnChange> changes{
        {{"Viewport3D1", "Color", QColor::fromRgba(0xFF808080)}, {}},
        {{"Cylinder1", "Position", QVector3D(2, 0, 0)}, {}},
        {{"Cylinder1", "RotationAngle", QVector3D(0, 0, 0)}, {}},
        {{"Cylinder1", "Quaternion", QQuaternion()}, {}},
        {{"Cylinder1", "Width", 5.0f}, {}},
        {{"Cylinder1", "Height", 3.0f}, {}},
        {{"Cylinder1", "Depth", 4.0f}, {}},
        {{"Cylinder1", "Visible", false}, {}},
        {{"Cylinder1", "SubdivisionsAxes", 5}, {}},
        {{"Light1", "Color", QColor::fromRgba(0xFFFF0000)}, {}},
        {{"Light1", "RotationAngle", QVector3D(0, 0, 0)}, {}},
        {{"Light1", "Quaternion", QQuaternion()}, {}},
        {{"Light1", "Enabled", false}, {}},
        {{"LightMaterialSource1", "Diffuse", QColor::fromRgba(0xFFFF0000)}, {}},
        {{"LightMaterialSource1", "Ambient", QColor::fromRgba(0xFF00FF00)}, {}},
        {{"LightMaterialSource1", "Emissive", QColor::fromRgba(0xFF0000FF)}, {}},
        {{"LightMaterialSource1", "Specular", QColor::fromRgba(0xFFFFFFFF)},
         {{"LightMaterialSource1", "Diffuse", dim}}},
        {{"LightMaterialSource1", "Shininess", 1}, {{"LightMaterialSource1", "Diffuse", dim}}},
    };
    // Built once as a function-local static and shared by both tests.
    return changes;
}

// Properties that do not show, and why.
const std::map<std::string, const char *> &notDrawn()
{
    // Keys take the form component.property. The completeness test only checks that a key is
    // present; the reason text is for readers.
    static const std::map<std::string, const char *> reasons{
        {"Viewport3D1.Align", "places the viewport (the resize tests)"},
        {"Cylinder1.HitTest", "the pointer's (the hit and pointer tests)"},
        {"Cylinder1.Cursor", "the pointer's (the cursor tests)"},
        {"Cylinder1.MaterialSource", "its colours are changed one by one"},
        {"Cylinder1.SubdivisionsCap", "splits flat caps: the same picture"},
        {"Cylinder1.SubdivisionsHeight", "splits the straight side: the same picture"},
        {"Light1.Position", "a directional light has no place"},
        {"Light1.Width", "a directional light has no size"},
        {"Light1.Height", "a directional light has no size"},
        {"Light1.Depth", "a directional light has no size"},
        {"Light1.HitTest", "a light takes no pointer"},
        {"Light1.Cursor", "a light takes no pointer"},
        {"Light1.LightType", "takes only the one type drawn (the loader tests)"},
        {"Light1.SpotCutOff", "takes only the one cut-off drawn (the loader tests)"},
        {"Light1.Visible", "takes only visible (the loader tests)"},
        {"Cylinder1.AccessibleDescription", "read by assistive technology"},
        {"Light1.AccessibleDescription", "read by assistive technology"},
    };
    return reasons;
}

// The properties the toolkit gives a component, its base class's included,
// Qt's own left out.
std::vector<QMetaProperty> toolkitProperties(const QObject &object)
{
    const QMetaObject *meta = object.metaObject();
    const QMetaObject *first = meta;
    // Climbs while the parent's class name starts with 'T', stopping below QObject, so first ends
    // at the topmost T-named ancestor.
    while (first->superClass() && first->superClass() != &QObject::staticMetaObject &&
           first->superClass()->className()[0] == 'T')
        first = first->superClass();
    std::vector<QMetaProperty> properties;
    // propertyOffset of that ancestor is where its own properties begin, so every Qt base-class
    // property is skipped while all properties from the T classes down to the most derived one are
    // taken.
    for (int i = first->propertyOffset(); i < meta->propertyCount(); ++i)
        properties.push_back(meta->property(i));
    return properties;
}

class SceneProperties : public testing::Test
{
protected:
    // Looks the component up by object name among the form's descendants.
    QObject &component(const char *name) { return *panel.form().findChild<QObject *>(name); }

    // Sets the values, and returns what was there before, to be set back in order.
    std::vector<Change> apply(const std::vector<Change> &changes)
    {
        std::vector<Change> before;
        for (const Change &change : changes) {
            QObject &object = component(change.component);
            // A turn given as angles replaces the quaternion: keep both, to set
            // the angles back first.
            for (const char *property : {"Quaternion", change.property})
                if (object.metaObject()->indexOfProperty(property) >= 0)
                    before.push_back({change.component, property, object.property(property)});
            // setProperty returns false for a name that is not a declared property, so a
            // misspelled entry shows up here. A change to Quaternion itself is recorded twice and
            // set back twice.
            EXPECT_TRUE(object.setProperty(change.property, change.value)) << change.property;
        }
        return before;
    }

    void undo(const std::vector<Change> &before)
    {
        // Walking backwards sets later records first, so an angle is set back before the
        // quaternion recorded ahead of it.
        for (auto it = before.rbegin(); it != before.rend(); ++it)
            component(it->component).setProperty(it->property, it->value);
    }

    ShownPanel &panel = ShownPanel::instance();
};

TEST_F(SceneProperties, EachChangeShowsInThePicture)
{
    HiddenWhileInScope noCaption(*panel.form().Label1);
    HiddenWhileInScope noDescription(*panel.form().Label2);
    // Every change must return the panel to this exact picture, with the labels hidden.
    const QImage original = panel.picture();
    for (const DrawnChange &drawn : drawnChanges()) {
        const std::string name = std::string(drawn.change.component) + "." + drawn.change.property;
        const auto setUp = apply(drawn.setUp);
        const QImage before = panel.picture();
        const auto changed = apply({drawn.change});
        // Compares whole images, so any pixel that differs counts as a change.
        EXPECT_TRUE(panel.picture() != before) << name << " changed nothing on screen";
        undo(changed);
        undo(setUp);
        // An assertion, because every later entry compares against the same original and one that
        // fails to set back would spoil them all.
        ASSERT_TRUE(panel.picture() == original) << name << " could not be set back";
    }
}

TEST_F(SceneProperties, EveryPropertyIsDrawnOrKnownNotToBe)
{
    std::set<std::string> drawn;
    for (const DrawnChange &change : drawnChanges())
        drawn.insert(std::string(change.change.component) + "." + change.change.property);
    for (const char *name : {"Viewport3D1", "Cylinder1", "Light1", "LightMaterialSource1"}) {
        for (const QMetaProperty &property : toolkitProperties(component(name))) {
            const std::string key = std::string(name) + "." + property.name();
            // A key passes if it appears in either list.
            EXPECT_TRUE(drawn.count(key) || notDrawn().count(key))
                << key << " is neither drawn nor said not to be";
        }
    }
}

} // namespace
