/*
 * Checks that whatever a click or move handler throws stays inside the mouse event sent to the
 * viewport, and reaches the application object's OnException only once the event loop runs. Each
 * row of the table is run through both tests. SetUp loads the design, makes the view 200 x 200 and
 * routes both of the form's handlers to the row's raise. The list shown collects each message
 * OnException receives. expectShownOnceTheLoopRuns checks that the list is still empty right after
 * the events, then compares it with the row's expectation after processEvents.
 */
#include "DesignLoader.h"
#include "StandardComponents.h"
#include "TApplication.h"
#include "TCylinder.h"
#include "TViewport3D.h"
#include "TestForm.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

// What a handler throws, and what the application object is then asked to
// show (nothing for none).
struct Failure
{
    const char *name;
    std::function<void()> raise;
    // std::nullopt, as for EAbort, expects OnException never to be called; any value expects
    // exactly one call, with that message.
    std::optional<QString> shown;
};

// gtest calls this to print the parameter, so a failing row is named rather than dumped as raw
// bytes.
void PrintTo(const Failure &failure, std::ostream *out)
{
    *out << failure.name;
}

// A form whose cylinder fills the middle of a 200 x 200 scene; its handlers
// raise what the test says. The application object records what it would show.
class HandlerFailures : public testing::TestWithParam<Failure>
{
protected:
    void SetUp() override
    {
        DesignLoader(form, TTestForm::staticMetaObject, standardComponents())
            .load(testFormDesign(R"({"name": "View1", "class": "TViewport3D", "children": [
                    {"name": "Thing1", "class": "TCylinder",
                     "properties": [["Width", 10], ["Height", 10],
                                    ["OnClick", "Thing1Click"],
                                    ["OnMouseMove", "Thing1MouseMove"]]}]})"));
        view = form.findChild<TViewport3D *>("View1");
        view->resize(200, 200);
        // Messages are collected here instead of shown, so the test can count them and see when
        // they arrive.
        application.OnException = [this](const Exception &error) {
            shown.push_back(error.Message());
        };
        // Both handlers call one copy of the row's raise, so a click and a move fail in the same
        // way.
        const auto raise = GetParam().raise;
        form.onClick = [raise](TObject *) { raise(); };
        form.onMove = [raise](TObject *, TShiftState, float, float, QVector3D &, QVector3D &) {
            raise();
        };
    }

    void send(QEvent::Type type)
    {
        // (100, 100) is the middle of the 200 x 200 view, where the cylinder lies.
        const QPointF middle(100, 100);
        // On a press the event's button and held buttons are both LeftButton. On a release the
        // button is LeftButton but nothing is held any more. On a move neither is set.
        QMouseEvent event(type, middle, view->mapToGlobal(middle),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }

    // What the application object shows, once the events so far are done.
    void expectShownOnceTheLoopRuns()
    {
        // Checked before the loop runs, so a message shown synchronously inside sendEvent fails
        // here.
        EXPECT_TRUE(shown.empty()) << "shown from inside the event that raised it";
        QCoreApplication::processEvents();
        const std::optional<QString> expected = GetParam().shown;
        // A row with a message expects a list of just that message; a row with none expects an
        // empty list.
        EXPECT_EQ(shown, expected ? QList<QString>{*expected} : QList<QString>{});
    }

    TApplication application;
    TTestForm form;
    TViewport3D *view = nullptr;
    QList<QString> shown;
};

TEST_P(HandlerFailures, ThrownOnAClickStayInsideTheToolkitAndAreShownFromTheLoop)
{
    // A click is a press followed by a release, and neither send may let the exception out.
    EXPECT_NO_THROW(send(QEvent::MouseButtonPress));
    EXPECT_NO_THROW(send(QEvent::MouseButtonRelease));
    expectShownOnceTheLoopRuns();
}

TEST_P(HandlerFailures, ThrownOnAMoveStayInsideTheToolkitAndAreShownFromTheLoop)
{
    EXPECT_NO_THROW(send(QEvent::MouseMove));
    expectShownOnceTheLoopRuns();
}

// The last lambda names each instance after Failure::name, so the runs read as, for example,
// Table/HandlerFailures.<test>/std.
INSTANTIATE_TEST_SUITE_P(
    Table, HandlerFailures,
    testing::Values(Failure{"Exception",
                            [] { throw Exception(QStringLiteral("The tray is stuck")); },
                            QStringLiteral("The tray is stuck")},
                    Failure{"std", [] { throw std::runtime_error("tray stuck"); },
                            QStringLiteral("tray stuck")},
                    Failure{"other", [] { throw 42; }, QString()},
                    Failure{"EAbort", [] { throw EAbort(); }, std::nullopt}),
    [](const testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

} // namespace
