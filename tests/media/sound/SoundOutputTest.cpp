/*
 * Runs the sound demo as a separate process and measures what it would have sent to the speakers.
 * Play points OpenAL Soft at a wave file through environment variables and a configuration file,
 * collects the demo's printed output, and reduces the recording to one loudness for each ear. The
 * tests compare these figures and the printed lines for both renderers, so a pass covers the way
 * from the command line to the mixed samples.
 */
#include "platform/process/ChildProcess.h"
#include "platform/audio/PcmSound.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace SoundOutputTestLocal {

using namespace Ro3;

// Sets an environment variable for the test's life and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : mName(name)
    {
        // The old value is copied before setenv runs, since the pointer from getenv may no longer
        // be valid after that.
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (mHad)
            mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* mName;
    std::string mOld;
    // Tells a variable that was unset from one that was empty, so that the destructor removes the
    // first and restores the second.
    bool mHad = false;
};

// Holds the root mean square of each side in 16-bit sample units. Zero frames mean that there was
// no usable recording.
struct Ears {
    double left = 0.0;
    double right = 0.0;
    int32_t frames = 0;
};

// Runs the sound demo with OpenAL Soft writing its output into a wave file
// (through a configuration file of its own), and measures both channels.
Ears Play(const std::vector<std::string>& arguments, std::string& output)
{
    TempFolder folder;
    const std::string wave = folder.Path() + "out.wav";
    folder.Write("alsoft.conf", std::string("[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                            "frequency = 22050\nhrtf = false\n[wave]\nfile = ") +
                                    wave + "\n");
    Ears ears;
    {
        // The variables have to be set before the child starts. The inner block puts them back and
        // ends the child object before the wave file is read.
        ScopedVariable drivers("ALSOFT_DRIVERS", "wave");
        ScopedVariable conf("ALSOFT_CONF", folder.Path() + "alsoft.conf");
        std::vector<std::string> command{ChildProcess::GetOwnFolder() + "/demos/sound_demo"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess child;
        std::string error;
        if (child.Start(command, error) != ChildProcess::Started) {
            output = "could not start: " + error;
            return ears;
        }
        child.CloseInput();
        int exitCode = -1;
        char buffer[512];
        for (;;) {
            const ssize_t got = read(child.GetOutputFd(), buffer, sizeof buffer);
            if (got > 0) {
                output.append(buffer, static_cast<size_t>(got));
                continue;
            }
            // Asked only when a read brings nothing. A child that is still running gets 10
            // milliseconds before the next try.
            if (child.HasEnded(exitCode))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        output += "exit " + std::to_string(exitCode);
    }
    std::ifstream in(wave, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcmSound sound;
    if (!ParseWave(bytes.data(), bytes.size(), sound) || sound.channels != 2)
        return ears;
    ears.frames = sound.Frames();
    for (int32_t frame = 0; frame < ears.frames; ++frame) {
        // Samples alternate left and right, so frame 3 is found at indices 6 and 7.
        const double left = sound.samples[static_cast<size_t>(frame) * 2];
        const double right = sound.samples[static_cast<size_t>(frame) * 2 + 1];
        ears.left += left * left;
        ears.right += right * right;
    }
    // Up to here the fields hold sums of squares. The max keeps an empty recording from dividing
    // by zero.
    ears.left = std::sqrt(ears.left / std::max(ears.frames, 1));
    ears.right = std::sqrt(ears.right / std::max(ears.frames, 1));
    return ears;
}

TEST(SoundOutput, EachRendererPlaysItsTwoChannelsAudibly)
{
    for (const char* renderer : {"bass", "openal"}) {
        std::string output;
        const Ears ears = Play({"--renderer", renderer, "--seconds", "0.6"}, output);
        EXPECT_NE(output.find("2d channel: played"), std::string::npos) << renderer << ": " << output;
        EXPECT_NE(output.find("3d channel at x=2: played"), std::string::npos) << renderer << ": " << output;
        // A quarter of a second at the configured 22050 Hz, 5512 frames, well under the 0.6
        // seconds asked for.
        EXPECT_GT(ears.frames, 22050 / 4) << renderer << ": " << output;
        // A full-scale sine has an RMS of about 23000; these play at half
        // amplitude, attenuated: far above silence all the same.
        EXPECT_GT(ears.left, 500.0) << renderer;
        EXPECT_GT(ears.right, 500.0) << renderer;
    }
}

TEST(SoundOutput, ASourceAtPlusXIsLouderOnTheRightAndAtMinusXOnTheLeftThroughBothRenderers)
{
    struct Case {
        const char* x;
        bool rightLouder;
    };
    for (const char* renderer : {"bass", "openal"}) {
        for (const Case c : {Case{"2", true}, Case{"-2", false}}) {
            SCOPED_TRACE(std::string(renderer) + " at x=" + c.x);
            std::string output;
            const Ears ears = Play({"--renderer", renderer, "--seconds", "0.6", "--no-2d", "--x", c.x}, output);
            ASSERT_GT(ears.frames, 0) << output;
            // Rules out a near-silent recording, in which the ratio below could be met by noise.
            EXPECT_GT(ears.left + ears.right, 200.0);
            // Clearly to one side, not merely by rounding.
            const double louder = c.rightLouder ? ears.right : ears.left;
            const double quieter = c.rightLouder ? ears.left : ears.right;
            EXPECT_GT(louder, 1.5 * quieter) << "left " << ears.left << " right " << ears.right;
        }
    }
}

} // namespace SoundOutputTestLocal
