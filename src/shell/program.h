#pragma once
#include <QtGlobal>

#include <functional>
#include <memory>

namespace valdrin {
class WorkstationSettings;
}

namespace valdrin::data {
class AppSettings;
class TDane;
class UserStore;
} // namespace valdrin::data

namespace valdrin::shell {

class ConflictBoxes;
class DataModuleServices;
class InfoPageDownload;
class TMain;

// The program as it is put together at start-up: the settings, the data module, the main window
// over them, and every feature plugged in. runProgram() builds one; tests build one on a database
// of their own, so that they check the wiring the user gets.
class ProgramAssembly {
public:
    // Makes the window's services; the default is `DataModuleServices` (tests replace the desktop).
    using ServicesFactory = std::function<std::unique_ptr<DataModuleServices>(data::TDane&, data::AppSettings&)>;

    explicit ProgramAssembly(WorkstationSettings& settings, const ServicesFactory& makeServices = {});
    ~ProgramAssembly();
    ProgramAssembly(const ProgramAssembly&) = delete;
    ProgramAssembly& operator=(const ProgramAssembly&) = delete;

    data::AppSettings& settings() { return *m_settings; }
    data::TDane& dane() { return *m_dane; }
    DataModuleServices& services() { return *m_services; }
    TMain& window() { return *m_window; }

    // The user store of the login (the password command changes passwords through it).
    void setUserStore(std::function<data::UserStore*()> users) { m_users = std::move(users); }
    // The login ended and the user's permissions are applied: commands that need a login open.
    void userLoggedIn();
    // The start panel's information page is fetched in the background (once per start).
    void startInfoPageDownload();
    InfoPageDownload* infoPage() const { return m_infoPage; }
    // A command handed over by another copy of the program.
    void instanceCommand(int command, qint64 parameter);
    // The window goes before the data module it shows.
    void closeWindow();

private:
    std::unique_ptr<data::AppSettings> m_settings;
    std::unique_ptr<ConflictBoxes> m_conflicts;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<DataModuleServices> m_services;
    std::unique_ptr<TMain> m_window;
    std::function<data::UserStore*()> m_users;
    InfoPageDownload* m_infoPage = nullptr; // owned by the window
};

// The whole run of the program Valdrin: command line, single instance, splash and login, main window,
// message loop, closing. Returns the process's exit code.
int runProgram(int argc, char* argv[]);

} // namespace valdrin::shell
