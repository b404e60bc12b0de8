#include "PluginEditor.h"

#include "PluginProcessor.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
const juce::Identifier scaleKey{"scaleFactor"};

constexpr double defaultScale = 1.0;
constexpr double minimumScale = 0.5;
constexpr double maximumScale = 1.0;

// One pixel of window width, as the scale stores it: whole 1024ths only.
constexpr float scalePerPixel = 0.0009765625f;

constexpr int saveDelayMilliseconds = 3000;
} // namespace

WrappedPelmoraAudioProcessorEditor::WrappedPelmoraAudioProcessorEditor (PelmoraAudioProcessor& p)
    : WrappedPelmoraAudioProcessorEditor (p, makeSettingsOptions())
{
}

WrappedPelmoraAudioProcessorEditor::WrappedPelmoraAudioProcessorEditor (PelmoraAudioProcessor& p,
                                                                        const juce::PropertiesFile::Options& settingsOptions)
    : juce::AudioProcessorEditor (p)
    , content (p)
{
    addAndMakeVisible (content);

    settings.setStorageParameters (settingsOptions);

    if (auto* sizeConstrainer = getConstrainer())
    {
        sizeConstrainer->setFixedAspectRatio (double (baseWidth) / double (baseHeight));
        sizeConstrainer->setSizeLimits (baseWidth / 2, baseHeight / 2, baseWidth, baseHeight);
    }

    setResizable (true, true);

    // The first call opens both files and decides, once for this window's
    // life, whether the all-users file can be written or the user's file serves.
    auto scale = defaultScale;

    if (auto* file = settings.getCommonSettings (true))
        scale = scaleFromStoredText (file->getValue (scaleKey));

    // Runs resized() at once, which stores the scale back.
    setSize (int (double (baseWidth) * scale), int (double (baseHeight) * scale));
}

WrappedPelmoraAudioProcessorEditor::~WrappedPelmoraAudioProcessorEditor() = default;

void WrappedPelmoraAudioProcessorEditor::resized()
{
    const auto scale = float (getWidth()) * scalePerPixel;

    // PropertySet ignores a value whose text is already stored, so a resize that
    // lands on the same width again writes nothing.
    if (auto* file = settings.getCommonSettings (true))
        file->setValue (scaleKey, juce::var (double (scale)));

    content.setTransform (juce::AffineTransform::scale (scale));
    content.setBounds (0, 0, baseWidth, baseHeight);
}

juce::PropertiesFile::Options WrappedPelmoraAudioProcessorEditor::makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Pelmora";
    options.filenameSuffix = "nubraksettings";
    options.folderName = {};
    options.osxLibrarySubFolder = juce::String ("Application Support/") + "Nubrak" + "/" + "Pelmora";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = saveDelayMilliseconds;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

double WrappedPelmoraAudioProcessorEditor::scaleFromStoredText (const juce::String& storedText)
{
    // Read in the classic locale: the file is written with a '.' whatever the
    // user's locale, and the whole text must be the number.
    std::istringstream in (storedText.trim().toStdString());
    in.imbue (std::locale::classic());

    double value = 0.0;
    in >> value;

    if (in.fail() || ! (in >> std::ws).eof() || ! std::isfinite (value))
        return defaultScale;

    return juce::jlimit (minimumScale, maximumScale, value);
}
