#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nubrak::gui
{
// JUCE 8 builds fonts from juce::FontOptions and deprecates the older
// constructors; JUCE 7 has no FontOptions at all. Every font the kit and the
// editor make goes through these helpers so both versions build the same font.

/** The default typeface, plain, at the given height. */
inline juce::Font makeFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, juce::Font::plain));
#else
    return juce::Font (height, juce::Font::plain);
#endif
}

/** A font of the given typeface at the given height and extra kerning. */
inline juce::Font makeFont (juce::Typeface::Ptr typeface, float height, float kerningFactor)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typeface).withHeight (height).withKerningFactor (kerningFactor));
#else
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (kerningFactor);
#endif
}

/** The advance width of a single line of text in the given font. */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace nubrak::gui
