# Builds the plug-in for the real VCV Rack SDK, Rack 2 or v1, from one
# instrument folder or several.
#
#   make dist RACK_DIR=path/to/Rack-SDK [INSTRUMENT=Voice]
#   make dist RACK_DIR=path/to/Rack-SDK INSTRUMENTS="Voice Echo" SLUG=QuorbelDuo [NAME="Quorbel Duo"]
#
# With the Rack 2 SDK it gives dist/<slug>/ and dist/<slug>-<version>-lin-x64.vcvplugin;
# with the Rack v1 SDK dist/<slug>/ and dist/<slug>-<version>-lin.zip, ready for
# that Rack's plug-in folder (make install copies it there). The manifest's
# version gets the SDK's major number: 2.x.y or 1.x.y. INSTRUMENT, or each of
# INSTRUMENTS, names a folder of examples/ or a folder made by `quorbel pack`:
# plugin.json and the instruments it lists as modules (<module slug>.csd),
# with their images, includes, res/ and presets/. Several folders make one
# plug-in of all their modules, named SLUG. Here, without the SDK, use the
# CMake build of the README (scripts/demo.sh, scripts/test.sh).

RACK_DIR ?= ../..
INSTRUMENT ?= Voice
INSTRUMENTS ?= $(INSTRUMENT)

INSTRUMENT_DIRS := $(foreach i,$(INSTRUMENTS),$(firstword $(wildcard examples/$(i) $(i))))
VERA_BOLD ?= /usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf

ifeq ($(wildcard $(RACK_DIR)/plugin.mk),)

.DEFAULT_GOAL := sdk-missing
.PHONY: sdk-missing all dist install clean
sdk-missing all dist install:
	@echo "No Rack SDK at RACK_DIR=$(RACK_DIR)."
	@echo "Get the Rack SDK for Linux from https://vcvrack.com/downloads/ (Rack 2: Rack-SDK-2.4.1-lin-x64.zip;"
	@echo "Rack v1: Rack-SDK-1.1.6-lin.zip),"
	@echo "unpack it and run: make dist RACK_DIR=/path/to/Rack-SDK INSTRUMENTS=\"$(INSTRUMENTS)\""
	@echo "Without the SDK, build and test with CMake as the README says:"
	@echo "  scripts/demo.sh    # build, play and draw the bundled example"
	@echo "  scripts/test.sh    # build and run every test"
	@false
# Only what this Makefile made: build/ here is the CMake build.
clean:
	rm -rf dist plugin.json res/Vera-Bold.ttf
	scripts/instrument-files.sh --remove

else

ifneq ($(words $(INSTRUMENT_DIRS)),$(words $(INSTRUMENTS)))
$(error INSTRUMENTS=$(INSTRUMENTS): each must be a folder of examples/ or a folder made by quorbel pack; found only $(INSTRUMENT_DIRS))
endif
# Rack has no version macro: only Rack 2's headers have engine/PortInfo.hpp.
# The sources read QUORBEL_RACK where the two SDKs differ.
ifneq ($(wildcard $(RACK_DIR)/include/engine/PortInfo.hpp),)
RACK_MAJOR := 2
else
RACK_MAJOR := 1
endif
FLAGS += -DQUORBEL_RACK=$(RACK_MAJOR)

# One folder is the plug-in as its manifest says; several are one plug-in,
# SLUG, holding every folder's modules.
ifneq ($(words $(INSTRUMENT_DIRS)),1)
ifeq ($(SLUG),)
$(error INSTRUMENTS names $(words $(INSTRUMENT_DIRS)) folders, which make one plug-in: name it with SLUG=NAME)
endif
endif

# Rack's plugin.mk reads the slug and version from ./plugin.json as it is
# parsed, so the manifest and the instruments are put in place first. Each
# Rack loads only versions of its own major number.
MANIFEST_ERROR := $(shell scripts/merge-manifests.sh "$(RACK_MAJOR)" "$(SLUG)" "$(NAME)" $(INSTRUMENT_DIRS) \
	>plugin.json || echo FAILED)
ifneq ($(MANIFEST_ERROR),)
$(error the manifests of $(INSTRUMENT_DIRS) could not be read or joined (see above))
endif
SLUG := $(shell jq -r .slug plugin.json)
# The instruments, and what they carry: images, includes, res/, presets/.
INSTRUMENT_FILES := $(shell scripts/instrument-files.sh "$(SLUG)" $(INSTRUMENT_DIRS) || echo FAILED)
ifneq ($(filter FAILED,$(INSTRUMENT_FILES)),)
$(error the files of $(INSTRUMENT_DIRS) could not be put in place)
endif

SOURCES += $(wildcard src/*.cpp)
LDFLAGS += -lcsound64
# plugin.mk adds plugin.json itself.
DISTRIBUTABLES += res $(INSTRUMENT_FILES)

include $(RACK_DIR)/plugin.mk

all: res/Vera-Bold.ttf
dist: res/Vera-Bold.ttf

res/Vera-Bold.ttf: $(VERA_BOLD)
	cp $< $@

# The SDK's own clean, then what this Makefile put in place.
clean: clean-instrument
.PHONY: clean-instrument
clean-instrument:
	scripts/instrument-files.sh --remove
	rm -f plugin.json res/Vera-Bold.ttf

endif
