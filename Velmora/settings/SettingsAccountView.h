#pragma once
// The account page: the signed-in user's name and e-mail address, and Log Out.
#include <QWidget>
#include <optional>
#include <string>

class QLabel;

namespace velmora::app {

class VmButton;

class SettingsAccountView : public QWidget {
public:
    explicit SettingsAccountView(QWidget* parent = nullptr);
    ~SettingsAccountView() override;

    VmButton* logOutButton() const { return logOut_; }
    QLabel* logOutLabel() const { return logOutLabel_; }
    bool logOutButtonHovered() const { return hovered_; }
    // Label to value of the rows shown, in order.
    std::vector<std::pair<QString, QString>> rows() const;

    // The name's words split at spaces: the first, and the rest joined by one space.
    static std::optional<std::string> firstName(const std::optional<std::string>& name);
    static std::optional<std::string> lastName(const std::optional<std::string>& name);

private:
    void logOut();
    void paintButton();

    VmButton* logOut_ = nullptr;
    QLabel* logOutLabel_ = nullptr;
    QLabel* logOutIcon_ = nullptr;
    QWidget* card_ = nullptr;
    bool hovered_ = false;
    bool signingOut_ = false;
};

} // namespace velmora::app
