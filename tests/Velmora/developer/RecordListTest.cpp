// The developer windows' list model: the list changes at once, its views
// follow a frame later through changes replayed in order, and Qt's model
// checker finds every step consistent.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Velmora/developer/DeveloperLists.h"
#include "support/MainQueue.h"

namespace velmora::app::developer {
namespace {

using Rows = std::vector<int>;

Rows shown(const RecordList<int>& list) {
    Rows out;
    for (int i = 0; i < list.rowCount(); ++i) out.push_back(list.shown(i));
    return out;
}

TEST(RecordListTest, ViewsFollowEveryChangeInOrderOneFrameLater) {
    RecordList<int> list([](const int& v) { return QString::number(v); });
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    struct Step {
        const char* what;
        std::function<void()> change;
        Rows rows;
    };
    const std::vector<Step> steps = {
        {"appends", [&] { for (int i = 1; i <= 5; ++i) list.appendBounded(i, 6); }, {1, 2, 3, 4, 5}},
        {"past the bound: half goes", [&] { list.appendBounded(6, 6); list.appendBounded(7, 6); }, {4, 5, 6, 7}},
        {"replaced in place", [&] { list.replace(1, 50); }, {4, 50, 6, 7}},
        {"cleared, then filled again", [&] { list.clear(); list.append(8); }, {8}},
        {"assigned longer", [&] { list.assign({9, 10, 11}); }, {9, 10, 11}},
        {"assigned shorter", [&] { list.assign({12}); }, {12}},
        {"trimmed and grown within one frame", [&] { list.append(13); list.removeFront(1); list.append(14); list.replace(0, 130); }, {130, 14}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const Rows before = shown(list);
        step.change();
        EXPECT_EQ(list.rows(), step.rows) << "the list itself changes at once";
        EXPECT_EQ(shown(list), before) << "the views see it a frame later";
        list.flush();
        EXPECT_EQ(shown(list), step.rows);
        for (int i = 0; i < list.rowCount(); ++i)
            EXPECT_EQ(list.data(list.index(i), Qt::DisplayRole).toString(), QString::number(step.rows[std::size_t(i)]));
    }
    EXPECT_GT(inserted.count(), 0);
}

TEST(RecordListTest, TheFrameComesByItselfAndAtOnceListsShowAtOnce) {
    RecordList<int> framed;
    framed.append(1);
    framed.append(2);
    EXPECT_EQ(framed.rowCount(), 0);
    EXPECT_TRUE(test::drainMainQueue([&] { return framed.rowCount() == 2; }));

    RecordList<int> immediate({}, RecordList<int>::Pace::atOnce);
    immediate.assign({1, 2, 3});
    EXPECT_EQ(immediate.rowCount(), 3);
}

} // namespace
} // namespace velmora::app::developer
