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

bool isDue(std::string_view kind, int &seen)
{
    static const int sendAt = planned("send");
    static const int changeAt = planned("change");
    const int at = kind == "send" ? sendAt : changeAt;
    return ++seen == at;
}

void throwOnChange()
{
    static int changes = 0;
    if (isDue("change", changes))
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
    static int sends = 0;
    if (isDue("send", sends))
        throw Exception(QStringLiteral("A test fault in the click handler"));
}

} // namespace ThrowPlan
