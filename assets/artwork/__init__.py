"""Pelmora's artwork: the editor's SVG documents, written from code."""
