/*
 * Checks how the editor window sizes itself from a scale stored in a settings file, clamps that
 * scale, keeps its aspect ratio while being resized, and writes the scale back. Each test builds
 * an editor against a settings file in a fresh temporary folder, resizes or closes it, and then
 * reads the file. Tests that check what was written close the editor at the end of an inner block
 * before reading the file, because closing flushes any write still waiting on the save delay. The
 * last tests check the text parser and the settings options on their own, with no window.
 */
#include "EditorTestSupport.h"

#include <cstdlib>

using namespace pelmora_test;

namespace
{
// Each test gets its own temporary folder, settings file path and processor. Members start in the
// order they are declared, so the folder exists before settingsFileIn uses it.
struct EditorWindowTest : ::testing::Test
{
    // Builds an editor whose settings options point into the test's folder, so every read and
    // write in a test goes to settingsFile.
    std::unique_ptr<WrappedPelmoraAudioProcessorEditor> openEditor()
    {
        return std::make_unique<WrappedPelmoraAudioProcessorEditor> (processor, settingsOptionsIn (temp.folder));
    }

    // The content always keeps its full 1024 × 432 bounds. Only its transform changes with the
    // window size, by the factor passed in.
    void expectContentAtFixedSize (WrappedPelmoraAudioProcessorEditor& editor, float scale)
    {
        auto& content = PelmoraEditorTestAccess::content (editor);
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1024, 432));
        EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale (scale));
    }

    TemporaryFolder temp;
    juce::File settingsFile = settingsFileIn (temp.folder);
    PelmoraAudioProcessor processor;
};
} // namespace

TEST_F (EditorWindowTest, OpensAtFullSizeWithoutSettingsAndStoresScaleOne)
{
    // With no file there is nothing to read, so the editor must fall back to full size.
    ASSERT_FALSE (settingsFile.exists());

    {
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 1024);
        EXPECT_EQ (editor->getHeight(), 432);
        expectContentAtFixedSize (*editor, 1.0f);
        EXPECT_TRUE (editor->isResizable());

        // The content first, the framework's resize corner above it.
        ASSERT_EQ (editor->getNumChildComponents(), 2);
        EXPECT_EQ (editor->getChildComponent (0), &PelmoraEditorTestAccess::content (*editor));
        auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (editor->getChildComponent (1));
        ASSERT_NE (corner, nullptr);
        // The 18-pixel corner sits flush with the bottom right: 1024 − 18 = 1006 and 432 − 18 =
        // 414.
        EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1006, 414, 18, 18));
        EXPECT_TRUE (corner->isAlwaysOnTop());
    }

    EXPECT_DOUBLE_EQ (storedScaleText (settingsFile).getDoubleValue(), 1.0);
}

// storedText is written to the file as it stands. width and height are the window size expected
// from it, and storedBack is the scale expected in the file after closing.
struct StoredScaleCase
{
    const char* storedText;
    int width, height;
    double storedBack;
};

class StoredScaleTest : public EditorWindowTest,
                        public ::testing::WithParamInterface<StoredScaleCase>
{
};

TEST_P (StoredScaleTest, OpensAtTheStoredScaleMendedIntoRange)
{
    const auto& c = GetParam();
    writeStoredScale (settingsFile, c.storedText);

    {
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        // 0.0009765625 is exactly 1/1024, so for example 716 × 1/1024 gives the 0.69921875 the
        // content is scaled by.
        expectContentAtFixedSize (*editor, float (c.width) * 0.0009765625f);
    }

    EXPECT_DOUBLE_EQ (storedScaleText (settingsFile).getDoubleValue(), c.storedBack);
}

// Clamping follows the width: 0.25 gives 256, which is raised to the minimum of 512, and 512/1024
// is stored back as 0.5. Unparsable text falls back to the default of 1.0 instead.
INSTANTIATE_TEST_SUITE_P (
    Scales,
    StoredScaleTest,
    ::testing::Values (
        // Values the window can take as they stand.
        StoredScaleCase{"1", 1024, 432, 1.0},
        StoredScaleCase{"0.75", 768, 324, 0.75},
        StoredScaleCase{"0.5", 512, 216, 0.5},
        // 716.8 × 302.4 truncated; the stored scale becomes whole 1024ths.
        StoredScaleCase{"0.7", 716, 302, 0.69921875},
        StoredScaleCase{" 0.75 ", 768, 324, 0.75},
        // Out of range: clamped, never 0 × 0 nor larger than the full size.
        StoredScaleCase{"0.25", 512, 216, 0.5},
        StoredScaleCase{"0", 512, 216, 0.5},
        StoredScaleCase{"-3", 512, 216, 0.5},
        StoredScaleCase{"1e-9", 512, 216, 0.5},
        StoredScaleCase{"2.0", 1024, 432, 1.0},
        StoredScaleCase{"1e300", 1024, 432, 1.0},
        // Not a number: the default.
        StoredScaleCase{"garbage", 1024, 432, 1.0},
        StoredScaleCase{"", 1024, 432, 1.0},
        StoredScaleCase{"0.75px", 1024, 432, 1.0},
        StoredScaleCase{"nan", 1024, 432, 1.0},
        StoredScaleCase{"inf", 1024, 432, 1.0}));

// Exponent notation is accepted. A comma decimal and a signed infinity are both rejected and give
// the default of 1.0.
TEST (EditorScaleText, ReadsOnlyWholeFiniteNumbers)
{
    EXPECT_DOUBLE_EQ (WrappedPelmoraAudioProcessorEditor::scaleFromStoredText ("0.69921875"), 0.69921875);
    EXPECT_DOUBLE_EQ (WrappedPelmoraAudioProcessorEditor::scaleFromStoredText ("7.5e-1"), 0.75);
    EXPECT_DOUBLE_EQ (WrappedPelmoraAudioProcessorEditor::scaleFromStoredText ("1.0"), 1.0);
    EXPECT_DOUBLE_EQ (WrappedPelmoraAudioProcessorEditor::scaleFromStoredText ("0,75"), 1.0);
    EXPECT_DOUBLE_EQ (WrappedPelmoraAudioProcessorEditor::scaleFromStoredText ("-inf"), 1.0);
}

TEST_F (EditorWindowTest, CornerResizeKeepsRatioAndLimitsAndStoresTheWidth)
{
    auto editor = openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the full size and half of it, with the ratio fixed at 1024:432 (about 2.37).
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1024.0 / 432.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 512);
    EXPECT_EQ (constrainer->getMinimumHeight(), 216);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1024);
    EXPECT_EQ (constrainer->getMaximumHeight(), 432);

    struct Drag
    {
        int width, height;
    };

    // 2000 × 900 exceeds the maximum and 100 × 40 falls below the minimum, while 800 × 500 and 640
    // × 270 have the wrong shape or already fit.
    for (auto drag : {Drag{800, 500}, Drag{2000, 900}, Drag{100, 40}, Drag{640, 270}})
    {
        editor->setBoundsConstrained ({0, 0, drag.width, drag.height});
        const auto w = editor->getWidth();
        const auto h = editor->getHeight();
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));

        EXPECT_GE (w, 512);
        EXPECT_LE (w, 1024);
        EXPECT_GE (h, 216);
        EXPECT_LE (h, 432);
        // The tolerance allows for whole-pixel rounding of the height against the exact ratio.
        EXPECT_NEAR (double (w) / double (h), 1024.0 / 432.0, 0.02);

        auto* file = PelmoraEditorTestAccess::settings (*editor).getCommonSettings (true);
        ASSERT_NE (file, nullptr);
        // The settings object already holds the scale after each drag, even before any file write,
        // and it is width over 1024.
        EXPECT_DOUBLE_EQ (file->getDoubleValue ("scaleFactor"), double (w) / 1024.0);
        expectContentAtFixedSize (*editor, float (w) / 1024.0f);
    }
}

TEST_F (EditorWindowTest, WritesTheNewScaleWhenClosedSoonAfterAResize)
{
    {
        auto editor = openEditor();
        editor->setSize (768, 324);
        // A write at this moment would mean the save skipped both the delay and the close.
        EXPECT_NE (storedScaleText (settingsFile), "0.75") << "written before the delay or the close";
    }

    EXPECT_DOUBLE_EQ (storedScaleText (settingsFile).getDoubleValue(), 0.75);
}

TEST_F (EditorWindowTest, WritesTheNewScaleAfterTheSaveDelayWhileOpen)
{
    auto editor = openEditor();
    editor->setSize (640, 270);

    // The loop gives up after ten seconds, well beyond the 3000 ms save delay checked below.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // The message loop has to run for the delayed save to fire. The text 640/1024 = 0.625 is
    // expected in exactly this form.
    while (storedScaleText (settingsFile) != "0.625" && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (100);

    EXPECT_EQ (storedScaleText (settingsFile), "0.625");
}

TEST_F (EditorWindowTest, AResizeThatGivesTheStoredTextAgainWritesNothing)
{
    writeStoredScale (settingsFile, "0.75");

    {
        auto editor = openEditor();
        ASSERT_EQ (editor->getWidth(), 768);

        // Anything written from here on would bring the file back.
        ASSERT_TRUE (settingsFile.deleteFile());
        // The scale comes from the width alone, so both sizes give 0.75, which matches the stored
        // text and triggers no write.
        editor->setSize (768, 324);
        editor->setSize (768, 300);
    }

    EXPECT_FALSE (settingsFile.exists());
}

// The editor must still open and scale its content when the settings cannot be saved. Nothing may
// be created along the blocked path.
TEST_F (EditorWindowTest, UnwritableSettingsFolderIsSilent)
{
    // A folder that cannot be made: its parent is a plain file.
    auto blocker = temp.folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // Starting from the real options changes only the folder, so everything else stays as in
    // normal use.
    auto options = WrappedPelmoraAudioProcessorEditor::makeSettingsOptions();
    options.folderName = blocker.getChildFile ("settings").getFullPathName();

    {
        WrappedPelmoraAudioProcessorEditor editor (processor, options);
        EXPECT_EQ (editor.getWidth(), 1024);
        editor.setSize (512, 216);
        EXPECT_EQ (PelmoraEditorTestAccess::content (editor).getTransform(), juce::AffineTransform::scale (0.5f));
    }

    // The blocker file must be left as it was, with no settings folder made inside or in place of
    // it.
    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_FALSE (blocker.getChildFile ("settings").exists());
}

// The expected values pin down where settings are shared and how they are saved: as XML, 3000 ms
// after a change, with key case kept and no process lock.
TEST (EditorSettingsOptions, AreTheProductsSharedSettingsFile)
{
    const auto options = WrappedPelmoraAudioProcessorEditor::makeSettingsOptions();
    EXPECT_EQ (options.applicationName, "Pelmora");
    EXPECT_EQ (options.filenameSuffix, "nubraksettings");
    EXPECT_TRUE (options.folderName.isEmpty());
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support/Nubrak/Pelmora");
    EXPECT_TRUE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

#if JUCE_LINUX || JUCE_BSD
    // Only the paths are computed here; nothing is opened or written.
    TemporaryFolder home;
    // HOME is saved first so that it can be put back at the end of the test.
    const juce::String oldHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);

    auto user = options;
    user.commonToAllUsers = false;
    // A per-user file goes under HOME in a hidden folder named after the application, with the
    // suffix as its extension.
    EXPECT_EQ (user.getDefaultFile(), home.folder.getChildFile (".Pelmora/Pelmora.nubraksettings"));
    // The shared file lands in a fixed system location that does not depend on HOME.
    EXPECT_EQ (options.getDefaultFile(), juce::File ("/var/.Pelmora/Pelmora.nubraksettings"));

    setenv ("HOME", oldHome.toRawUTF8(), 1);
#endif
}
