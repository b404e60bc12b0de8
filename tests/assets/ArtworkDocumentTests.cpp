/*
 * Checks the embedded SVG artwork from artworkDocuments(). The first test checks each document's
 * header, root canvas and style, then runs dialectFault() on every element; the second compares
 * each parsed Drawable's bounds with its canvas; the third compares the two logo button images.
 */
#include "ArtworkTestSupport.h"

#include <PelmoraData.h>

#include <gtest/gtest.h>

using namespace pelmora::testing;

namespace
{

// Walks every element below `element`, calling `visit` on each.
void forEachElement (const juce::XmlElement& element, const std::function<void (const juce::XmlElement&)>& visit)
{
    // Pre-order: the element itself first, then each child's whole subtree.
    visit (element);

    for (auto* child : element.getChildIterator())
        forEachElement (*child, visit);
}

// Returns an empty string when every rule holds, otherwise the message for the first rule broken,
// in the order checked below.
juce::String dialectFault (const juce::XmlElement& element)
{
    const auto tag = element.getTagName();

    if (! juce::StringArray{"svg", "g", "path", "circle", "rect"}.contains (tag))
        return "element <" + tag + "> is outside the dialect";

    if (element.hasAttribute ("transform") && ! element.getStringAttribute ("transform").startsWith ("matrix("))
        return "transform that is not a matrix(): " + element.getStringAttribute ("transform");

    if (tag == "path")
    {
        const auto data = element.getStringAttribute ("d");

        // Lowercase relative commands, letters such as H, V or A, and exponents written with e all
        // fail this character check.
        if (! data.startsWithChar ('M') || ! data.containsOnly ("MLCZ0123456789.,- "))
            return "path data with commands other than absolute M, L, C, Z: " + data.substring (0, 40);
    }

    // Drawn elements carry their paint in an inline style; containers are exempt.
    if (tag != "svg" && tag != "g" && ! element.hasAttribute ("style"))
        return "<" + tag + "> without an inline style";

    if (element.getStringAttribute ("style").contains ("url("))
        return "style that references a paint server";

    return {};
}

} // namespace

TEST (ArtworkDocuments, EachIsAnSvgOfTheShippedDialectWithItsOwnCanvas)
{
    for (auto& document : artworkDocuments())
    {
        SCOPED_TRACE (document.name);
        const auto text = juce::String::createStringFromData (document.data, document.size);

        // An ASSERT failure returns from the whole test, so later documents go unchecked.
        ASSERT_TRUE (text.startsWith ("<?xml"));
        EXPECT_TRUE (text.contains ("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\""));

        auto root = juce::parseXML (text);
        ASSERT_NE (root, nullptr);
        ASSERT_TRUE (root->hasTagName ("svg"));
        EXPECT_EQ (root->getStringAttribute ("width"), "100%");
        EXPECT_EQ (root->getStringAttribute ("height"), "100%");
        EXPECT_EQ (root->getStringAttribute ("viewBox"),
                   "0 0 " + juce::String (document.width, 0) + " " + juce::String (document.height, 0));
        EXPECT_TRUE (root->getStringAttribute ("style").startsWith ("fill-rule:evenodd;clip-rule:evenodd;stroke-linecap:round;"));

        // Each fault is its own expectation, so one document can report several elements.
        forEachElement (*root, [] (const juce::XmlElement& element)
                        {
                            const auto fault = dialectFault (element);
                            EXPECT_TRUE (fault.isEmpty()) << fault; });
    }
}

TEST (ArtworkDocuments, EachParsesIntoADrawableWhoseBoundsAreItsViewBox)
{
    for (auto& document : artworkDocuments())
    {
        SCOPED_TRACE (document.name);
        auto drawable = parseArtwork (document);
        ASSERT_NE (drawable, nullptr);

        // The editor fits and centres each drawing by these bounds. The logo
        // button's ring reaches 0.01 past its left edge, and JUCE's stroke
        // outlines overshoot by a few thousandths.
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_NEAR (bounds.getX(), 0.0f, 0.02f);
        EXPECT_NEAR (bounds.getY(), 0.0f, 0.02f);
        EXPECT_NEAR (bounds.getRight(), document.width, 0.02f);
        EXPECT_NEAR (bounds.getBottom(), document.height, 0.02f);
    }
}

TEST (ArtworkDocuments, TheTwoLogoButtonImagesDifferOnlyInColour)
{
    const auto beige = juce::String::createStringFromData (PelmoraData::logo_button_svg, PelmoraData::logo_button_svgSize);
    const auto white = juce::String::createStringFromData (PelmoraData::logo_button_white_svg, PelmoraData::logo_button_white_svgSize);

    EXPECT_TRUE (beige.contains ("rgb(231,205,168)"));
    EXPECT_FALSE (beige.contains ("rgb(255,255,255)"));
    // The check above ensures no white was already present, so equality after replacement means
    // the colour is the only difference.
    EXPECT_EQ (beige.replace ("rgb(231,205,168)", "rgb(255,255,255)"), white);
}
