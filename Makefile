# Builds the plug-in for the real VCV Rack SDK, v1 or 2, for one instrument.
#
#   make dist RACK_DIR=path/to/Rack-SDK [INSTRUMENT=Voice]
#
# With the Rack v1 SDK it gives dist/<slug>/ and dist/<slug>-<version>-lin.zip;
# with the Rack 2 SDK dist/<slug>/ and dist/<slug>-<version>-lin-x64.vcvplugin,
# ready for that Rack's plug-in folder (make install copies it there). The
# manifest's version gets the SDK's major number: 1.x.y or 2.x.y. INSTRUMENT names a folder of
# examples/ holding <name>.csd and plugin.json, or a folder made by
# `quorbel pack`. Here, without the SDK, use the CMake build of the README
# (scripts/demo.sh, scripts/test.sh).

RACK_DIR ?= ../..
INSTRUMENT ?= Voice

INSTRUMENT_DIR := $(firstword $(wildcard examples/$(INSTRUMENT) $(INSTRUMENT)))
VERA_BOLD ?= /usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf

ifeq ($(wildcard $(RACK_DIR)/plugin.mk),)

.DEFAULT_GOAL := sdk-missing
.PHONY: sdk-missing all dist install clean
sdk-missing all dist install:
	@echo "No Rack SDK at RACK_DIR=$(RACK_DIR)."
	@echo "Get the Rack SDK for Linux from https://vcvrack.com/downloads/ (Rack 2: Rack-SDK-2.4.1-lin-x64.zip;"
	@echo "Rack v1: Rack-SDK-1.1.6-lin.zip),"
	@echo "unpack it and run: make dist RACK_DIR=/path/to/Rack-SDK INSTRUMENT=$(INSTRUMENT)"
	@echo "Without the SDK, build and test with CMake as the README says:"
	@echo "  scripts/demo.sh    # build, play and draw the bundled example"
	@echo "  scripts/test.sh    # build and run every test"
	@false
# Only what this Makefile made: build/ here is the CMake build.
clean:
	rm -rf dist plugin.json res/Vera-Bold.ttf $(wildcard ./*.csd)
	if [ -f .instrument-files ]; then xargs -d '\n' rm -f <.instrument-files; rm -f .instrument-files; fi

else

ifeq ($(INSTRUMENT_DIR),)
$(error INSTRUMENT=$(INSTRUMENT): no folder examples/$(INSTRUMENT) or $(INSTRUMENT))
endif
# Rack has no version macro: only Rack 2's headers have engine/PortInfo.hpp.
# The sources read QUORBEL_RACK where the two SDKs differ.
ifneq ($(wildcard $(RACK_DIR)/include/engine/PortInfo.hpp),)
RACK_MAJOR := 2
else
RACK_MAJOR := 1
endif
FLAGS += -DQUORBEL_RACK=$(RACK_MAJOR)

# Rack's plugin.mk reads the slug and version from ./plugin.json as it is
# parsed, so the instrument's manifest and file are put in place first. Each
# Rack loads only versions of its own major number.
SLUG := $(shell jq -r .slug $(INSTRUMENT_DIR)/plugin.json)
MANIFEST_ERROR := $(shell jq '.version |= sub("^[0-9]+[.]"; "$(RACK_MAJOR).")' $(INSTRUMENT_DIR)/plugin.json \
	>plugin.json || echo FAILED)
ifneq ($(MANIFEST_ERROR),)
$(error $(INSTRUMENT_DIR)/plugin.json: jq could not read the manifest or set its version)
endif
$(shell cp $(INSTRUMENT_DIR)/$(SLUG).csd $(SLUG).csd)
# A packed folder may carry images and includes of its own.
INSTRUMENT_FILES := $(shell scripts/instrument-files.sh $(INSTRUMENT_DIR) $(SLUG) || echo FAILED)
ifneq ($(filter FAILED,$(INSTRUMENT_FILES)),)
$(error the files of $(INSTRUMENT_DIR) could not be put in place)
endif

SOURCES += $(wildcard src/*.cpp)
LDFLAGS += -lcsound64
# plugin.mk adds plugin.json itself.
DISTRIBUTABLES += res $(SLUG).csd $(INSTRUMENT_FILES)

include $(RACK_DIR)/plugin.mk

all: res/Vera-Bold.ttf
dist: res/Vera-Bold.ttf

res/Vera-Bold.ttf: $(VERA_BOLD)
	cp $< $@

# The SDK's own clean, then what this Makefile put in place.
clean: clean-instrument
.PHONY: clean-instrument
clean-instrument:
	if [ -f .instrument-files ]; then xargs -d '\n' rm -f <.instrument-files; rm -f .instrument-files; fi
	rm -f plugin.json $(SLUG).csd res/Vera-Bold.ttf

endif
