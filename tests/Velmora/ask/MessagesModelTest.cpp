// The message list's model: one row per question or answer by id, and what
// each change of the thread's messages does to the rows (inserts at the end,
// removals at the end, a reset only when the order itself changed), so the
// list keeps its rows and position; a growing answer changes its row alone.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "support/MainQueue.h"

namespace messages_model_test {

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

AskVelmoraMessagePtr question(const std::string& text) { return std::make_shared<UserMessage>(VmTextFieldQuery::plain(text)); }
std::shared_ptr<VelmoraResponseMessage> answer(const std::string& text) {
    return std::make_shared<VelmoraResponseMessage>(text, std::vector<VelmoraResponseSource>{}, VelmoraResponseMessage::RequestState::streaming);
}

TEST(MessagesModel, ChangesOfTheMessagesBecomeInsertsRemovalsOrAReset) {
    const auto q1 = question("One?"), q2 = question("Two?");
    const auto a1 = answer("First."), a2 = answer("Second.");
    using List = std::vector<AskVelmoraMessagePtr>;
    struct Case {
        const char* name;
        List next;
        int inserted, removed, resets;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"a question and its answer at the end", {q1, a1, q2, a2}, 2, 0, 0, {q1->id, a1->id, q2->id, a2->id}},
        {"the same again", {q1, a1, q2, a2}, 0, 0, 0, {q1->id, a1->id, q2->id, a2->id}},
        {"a repeated message keeps its first row", {q1, a1, q2, a2, a1}, 0, 0, 0, {q1->id, a1->id, q2->id, a2->id}},
        {"the last pair gone", {q1, a1}, 0, 2, 0, {q1->id, a1->id}},
        {"another order", {a1, q1}, 0, 0, 1, {a1->id, q1->id}},
        {"cleared", {}, 0, 2, 0, {}},
    };
    auto thread = std::make_shared<AskVelmoraThread>("t", "Plan", false, AskVelmoraThread::Owner{}, VmThreadsLinks{}, List{q1, a1},
                                                     std::vector<AskVelmoraThread::Reference>{}, std::vector<AskVelmoraThread::Invite>{},
                                                     QDateTime::currentDateTimeUtc());
    AskVelmoraMessagesModel model(thread);
    ASSERT_EQ(model.rowCount(), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        thread->messages.send(c.next);
        drainMainQueue();
        int in = 0, out = 0;
        for (const auto& args : inserted) in += args[2].toInt() - args[1].toInt() + 1;
        for (const auto& args : removed) out += args[2].toInt() - args[1].toInt() + 1;
        EXPECT_EQ(in, c.inserted);
        EXPECT_EQ(out, c.removed);
        EXPECT_EQ(reset.count(), c.resets);
        std::vector<std::string> ids;
        for (int i = 0; i < model.rowCount(); ++i) ids.push_back(model.data(model.index(i), AskVelmoraMessagesModel::IdRole).toString().toStdString());
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(MessagesModel, AGrowingAnswerChangesItsOwnRowAndBumpsItsRevision) {
    const auto q = question("One?");
    const auto a = answer("");
    auto thread = std::make_shared<AskVelmoraThread>("t", "Plan", false, AskVelmoraThread::Owner{}, VmThreadsLinks{},
                                                     std::vector<AskVelmoraMessagePtr>{q, a}, std::vector<AskVelmoraThread::Reference>{},
                                                     std::vector<AskVelmoraThread::Invite>{}, QDateTime::currentDateTimeUtc());
    AskVelmoraMessagesModel model(thread);
    drainMainQueue();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const int before = model.revision(1);
    a->setText("Par");
    a->setText("Partial answer");
    a->requestState.send(VelmoraResponseMessage::RequestState::ended);
    drainMainQueue();
    ASSERT_EQ(changed.count(), 3);
    for (const auto& args : changed) EXPECT_EQ(args[0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.revision(1), before + 3);
    EXPECT_EQ(model.data(model.index(1), Qt::AccessibleTextRole).toString(), "A. Partial answer");
    EXPECT_EQ(model.revision(0), 0);
}

} // namespace

}  // namespace messages_model_test
