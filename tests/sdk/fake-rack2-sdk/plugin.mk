# A stand-in for the Rack 2 SDK's plugin.mk: the SDK's flags against its
# include/ (here the host's headers, built as Rack 2's), plugin.json added to
# the distributables, and dist/<slug>/ packed as Rack 2 installs it, a zstd
# tar named <slug>-<version>-lin-x64.vcvplugin. The real one also links
# libRack.so, which the host provides when it loads the library. -Werror
# makes a warning the SDK would print fail.
SDK_DIR := $(dir $(lastword $(MAKEFILE_LIST)))
NANOVG_INCLUDE ?= /usr/share/dpf/dgl/src/nanovg

DISTRIBUTABLES += plugin.json
SLUG := $(shell jq -r .slug plugin.json)
VERSION := $(shell jq -r .version plugin.json)

FLAGS += -MMD -MP -g -O3 -funsafe-math-optimizations -fno-omit-frame-pointer -Wall -Wextra -Wno-unused-parameter \
	-DARCH_X64 -march=nehalem -DARCH_LIN -fPIC -fno-gnu-unique -I$(SDK_DIR)include -isystem $(NANOVG_INCLUDE) \
	-DQUORBEL_HOST_RACK=2 -Werror
CXXFLAGS += -std=c++11 -Wsuggest-override $(FLAGS)
TARGET := plugin.so
OBJECTS := $(patsubst %, build/%.o, $(SOURCES))

all: $(TARGET)

build/%.cpp.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(CXXFLAGS) -c -o $@ $<

$(TARGET): $(OBJECTS)
	$(CXX) -shared -o $@ $^ $(LDFLAGS) -static-libstdc++ -static-libgcc

dist: all
	rm -rf dist
	mkdir -p dist/$(SLUG)
	cp $(TARGET) dist/$(SLUG)/
	cp -r --parents $(DISTRIBUTABLES) dist/$(SLUG)/
	cd dist && tar -c $(SLUG) | zstd -q -19 -o $(SLUG)-$(VERSION)-lin-x64.vcvplugin

clean:
	rm -rfv build $(TARGET) dist

-include $(OBJECTS:.o=.d)

.PHONY: all dist clean
