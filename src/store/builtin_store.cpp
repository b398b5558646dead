/*
 * Embeds a whole store document in the program and hands it out as a view. Nothing is parsed here:
 * parse_store_catalog reads the text like any other document, so a mistake in an entry shows up as
 * a missing product and not as a build error. Only the quorvane group is present, and the parser
 * passes over the absent games and apps.
 */
#include "store/catalog.h"

namespace vendelo::store {

// The velk delimiter lets quotes and parentheses stand in the text unescaped; only a closing
// parenthesis followed by velk and a quote ends it. When editing, keep for each product a name, a
// type of GAME or APP and at least two gradient texts, since read_entry drops an entry without
// them. The remaining fields may be left out. The cover stays a bare key, because the parser puts
// the bucket origin and a slash in front of it. Product tags are not checked against the
// categories registry, so a misspelt tag goes through unchanged.
static constexpr char builtin_text[] = R"velk(# Vendelo Store document (store.velk)
#
# The live copy lives in the public bucket at vendelo/store.velk (development:
# http://127.0.0.1:8790/vendelo/store.velk through vendelo-devcloud; production
# media origin: https://cdn.quorvane.com). Its source of truth is the maker's bucket
# mirror, synchronised to object storage; this built-in copy is the offline fallback
# and is kept identical to it.
#
# Unlike catalog.velk, which recognises titles already installed on this machine,
# this document lists downloadable packages: a click on a card downloads the
# .vdpkg package from the private bucket and installs it like any program (its
# manifest is read, then the package is installed).
#
# Groups are the visible Store tabs, a fixed three-way split:
#   quorvane  the maker's own products
#   games     downloadable games
#   apps      downloadable programs
# A missing group is simply not shown.
#
# Categories are hidden secondary filters: a flat registry of tags, not tabs. They
# narrow the list inside the current tab.
#
# Record structure (one entry per product; its key is the product's stable id and
# the base name of its package):
#   name         display name (required)
#   type         GAME or APP (required)
#   gradient     bottom colour, then top colour, quoted (required)
#   cover        key of the cover image: vendelo/covers/<id>.png
#   categories   tags of the registry below
#   package      key in private storage: vendelo/packages/<id>.vdpkg
#   size         human-readable size, shown only
#   version      dotted version, quoted
#   description  one line
#   sha256       expected digest of the package, lower-case hexadecimal

categories
  - "Official"
  - "Indie"
  - "RPG"
  - "MOBA"
  - "Action"
  - "Strategy"
  - "Simulation"
  - "Productivity"
  - "Creativity"
  - "Communication"
  - "Utility"

# The maker's three desktop applications. Its launcher is not offered here: it is
# distributed on its own.
quorvane
  quorvane-notes
    name "Quorvane Notes"
    type APP
    gradient
      - "#3f5efb"
      - "#8fa3ff"
    cover "vendelo/covers/quorvane-notes.png"
    categories
      - "Official"
      - "Productivity"
    package "vendelo/packages/quorvane-notes.vdpkg"
    size "48 MB"
    version "1.4.2"
    description "Notes and checklists that stay in sync across your devices."
    sha256 "5d1a2f0b8c4e6a7193e2d7c5b0a9f86e4c3b2a1908f7e6d5c4b3a29180f7e6d5"
  quorvane-canvas
    name "Quorvane Canvas"
    type APP
    gradient
      - "#fc466b"
      - "#ff9a8b"
    cover "vendelo/covers/quorvane-canvas.png"
    categories
      - "Official"
      - "Creativity"
    package "vendelo/packages/quorvane-canvas.vdpkg"
    size "112 MB"
    version "2.0.1"
    description "A sketching and painting board with layers and pressure-sensitive brushes."
    sha256 "a3c9e1f7b5d2084c6e9a1b3d5f7092e4c6a8b0d2f4e6081a3c5e7f9b1d3f5a7c"
  quorvane-toolbox
    name "Quorvane Toolbox"
    type APP
    gradient
      - "#11998e"
      - "#38ef7d"
    cover "vendelo/covers/quorvane-toolbox.png"
    categories
      - "Official"
    package "vendelo/packages/quorvane-toolbox.vdpkg"
    size "23 MB"
    version "0.9.7"
    description "Small everyday helpers: a colour picker, a unit converter and a clipboard history."
    sha256 "0f8e7d6c5b4a39281706f5e4d3c2b1a09f8e7d6c5b4a3928170f6e5d4c3b2a19"
)velk";

// sizeof counts the terminating zero, so one is taken off: a literal abc has size 4 and gives a
// view of 3. The array has static storage, so the view stays valid for the whole run.
std::string_view builtin_store_text() { return { builtin_text, sizeof builtin_text - 1 }; }

} // namespace vendelo::store
