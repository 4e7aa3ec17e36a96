#include "platform/window/SdlMessageBox.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Ro3 {

namespace {

// The requests to end the program that a box gives way to.
constexpr int kEndSignals[] = {SIGTERM, SIGINT};

// The signal of a request that came while a box was open (0: none yet), and
// whether one ever came: later boxes of the run are then not shown at all.
volatile sig_atomic_t gEndRequest = 0;
volatile sig_atomic_t gEnding = 0;

void NoteEndRequest(int signal) { gEndRequest = signal; }

// The chosen button's index as the box's process reports it in its exit
// status; 255 for no box.
constexpr int kNoBoxStatus = 255;

int ShowHere(const SDL_MessageBoxData& box)
{
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0)
        return -1;
    return chosen;
}

} // namespace

int SdlMessageBox::Show(SDL_Window* parent, const std::string& title, const std::string& text, Icon icon,
                        const std::vector<std::string>& buttons, int defaultButton, int cancelButton)
{
    if (gEnding != 0)
        return -1;
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonData button{};
        button.buttonid = static_cast<int>(i);
        button.text = buttons[i].c_str();
        if (static_cast<int>(i) == defaultButton)
            button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (static_cast<int>(i) == cancelButton)
            button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(button);
    }
    SDL_MessageBoxData box{};
    box.flags = icon == Error ? SDL_MESSAGEBOX_ERROR : icon == Warning ? SDL_MESSAGEBOX_WARNING
                                                                       : SDL_MESSAGEBOX_INFORMATION;
    box.window = parent;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();

    // The box is shown by a process of its own, in a process group of its own
    // (SDL's X11 box runs in a further child of it), while this one waits and
    // watches for a request to end the program: SDL's own wait would hold the
    // program until someone closed the box, whatever it was asked. A request
    // ends the box's processes and is then handled as if no box had been open.
    struct sigaction noting {};
    noting.sa_handler = NoteEndRequest;
    sigemptyset(&noting.sa_mask);
    struct sigaction previous[2] {};
    gEndRequest = 0;
    for (size_t i = 0; i < 2; ++i)
        sigaction(kEndSignals[i], &noting, &previous[i]);
    const pid_t child = fork();
    if (child == 0) {
        for (int signal : kEndSignals)
            std::signal(signal, SIG_DFL);
        setpgid(0, 0);
        const int chosen = ShowHere(box);
        _exit(chosen >= 0 && chosen < kNoBoxStatus ? chosen : kNoBoxStatus);
    }
    int result = -1;
    if (child < 0) {
        result = ShowHere(box);
    } else {
        // Either side may set the group first.
        setpgid(child, child);
        for (;;) {
            int status = 0;
            const pid_t ended = waitpid(child, &status, WNOHANG);
            if (ended == child) {
                const int code = WIFEXITED(status) ? WEXITSTATUS(status) : kNoBoxStatus;
                result = code == kNoBoxStatus ? -1 : code;
                break;
            }
            if (ended < 0 && errno != EINTR)
                break;
            if (gEndRequest != 0) {
                kill(-child, SIGTERM);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    for (size_t i = 0; i < 2; ++i)
        sigaction(kEndSignals[i], &previous[i], nullptr);
    if (gEndRequest != 0) {
        gEnding = 1;
        // Handled as the program handles it without a box: SDL turns it into a
        // quit event, the default ends the program.
        raise(gEndRequest);
        return -1;
    }
    return result;
}

bool SdlMessageBox::GetUsableDisplayBounds(SDL_Rect& bounds)
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDisplayUsableBounds(0, &bounds) == 0;
}

} // namespace Ro3
