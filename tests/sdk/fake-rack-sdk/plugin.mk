# A stand-in for the Rack v1 SDK's plugin.mk, doing what the real one does
# with a plug-in's Makefile variables: compile SOURCES with the SDK's flags
# against the SDK's headers (here the host's Rack-compatible headers), link
# plugin.so with -shared only, and pack dist/<slug>/ and its zip from
# DISTRIBUTABLES. It adds -Werror, so a warning the SDK would print fails.
SDK_DIR := $(dir $(lastword $(MAKEFILE_LIST)))
HOST_INCLUDE ?= $(SDK_DIR)../../../host/include
NANOVG_INCLUDE ?= /usr/share/dpf/dgl/src/nanovg

DISTRIBUTABLES += plugin.json
SLUG := $(shell jq -r .slug plugin.json)
VERSION := $(shell jq -r .version plugin.json)

FLAGS += -fPIC -O3 -march=nocona -funsafe-math-optimizations -Wall -Wextra -Wno-unused-parameter \
	-DARCH_LIN -I$(HOST_INCLUDE) -isystem $(NANOVG_INCLUDE) -Werror
CXXFLAGS += -std=c++11 -Wsuggest-override $(FLAGS)
TARGET := plugin.so
OBJECTS := $(patsubst %, build/%.o, $(SOURCES))

all: $(TARGET)

build/%.cpp.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) -c -o $@ $<

$(TARGET): $(OBJECTS)
	$(CXX) -shared -o $@ $^ $(LDFLAGS)

dist: all
	rm -rf dist
	mkdir -p dist/$(SLUG)
	cp $(TARGET) dist/$(SLUG)/
	cp -r --parents $(DISTRIBUTABLES) dist/$(SLUG)/
	cd dist && zip -q -r $(SLUG)-$(VERSION)-lin.zip $(SLUG)

clean:
	rm -rfv build $(TARGET) dist

.PHONY: all dist clean
