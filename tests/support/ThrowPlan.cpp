#include "ThrowPlan.h"

#include "Exception.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <string_view>

namespace {

// The count of the event at which to throw; 0 for never.
int planned(std::string_view kind)
{
    const char *plan = std::getenv("KELSOR_THROW");
    if (plan == nullptr)
        return 0;
    const std::string_view text(plan);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(0, colon) != kind)
        return 0;
    return std::atoi(plan + colon + 1);
}

// Counts the events of one kind and tells when the planned one has come.
class ThrowPoint
{
public:
    explicit ThrowPoint(std::string_view kind) : m_at(planned(kind)) {}
    bool reached() { return ++m_seen == m_at; }

private:
    int m_at;
    int m_seen = 0;
};

void throwOnChange()
{
    static ThrowPoint change("change");
    if (change.reached())
        throw Exception(QStringLiteral("A test fault while the panel is being changed"));
}

// The forms exist once the event loop runs: the cylinder is watched from then on.
void watchCylinder()
{
    QTimer::singleShot(0, qApp, [] {
        if (Form1 != nullptr)
            QObject::connect(Form1->Cylinder1, &TControl3D::changed, &throwOnChange);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchCylinder)

namespace ThrowPlan {

void onSend()
{
    static ThrowPoint send("send");
    if (send.reached())
        throw Exception(QStringLiteral("A test fault in the click handler"));
}

} // namespace ThrowPlan
