#!/usr/bin/env bash
# The LV2 plug-ins in the programs that Linux users level audio with, through
# the shipped recipes where there is one: each output must be, bit for bit,
# what quillmar-render gives for the same file and settings.
#   lv2_hosts.sh ffmpeg|gstreamer|pipewire BUNDLE URI RENDERER DEMO EXAMPLES
# Everything happens in a temporary folder: the PipeWire test runs a daemon
# of its own (own runtime folder and configuration, a dummy driver, no
# device), GStreamer keeps a plug-in registry of its own.
set -euo pipefail
host="$1" uri="$3"
bundle="$(realpath "$2")" renderer="$(realpath "$4")" demo="$(realpath "$5")" examples="$(realpath "$6")"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# Nothing of the user's own configuration or caches is read or written.
export LV2_PATH="$(dirname "$bundle")" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"

fail() { echo "$host: $*" >&2; exit 1; }

# Waits up to 10 s for a command to succeed.
await() {
    for _ in $(seq 200); do "$@" > /dev/null 2>&1 && return 0; sleep 0.05; done
    fail "gave up waiting for: $*"
}

# 4.096 s of the demo take (24 of the PipeWire test's quanta, as pw-cat drops
# a last partial one) from its fifth second, where the talk is loud enough
# for Level to count too (before, the correction is at its largest almost
# throughout), as float samples: mono, or stereo with a quieter right channel.
make_input() {
    local pan=""
    [ "$1" -eq 2 ] && pan=",pan=stereo|c0=c0|c1=0.5*c0"
    ffmpeg -nostdin -loglevel error -i "$demo" -af "atrim=start_sample=192000:end_sample=388608$pan" -c:a pcm_f32le "$2"
}

# The samples of a sound file as raw floats, so that headers do not count.
samples() { ffmpeg -nostdin -loglevel error -y -i "$1" -f f32le -c:a pcm_f32le "$2"; }

# INPUT OUTPUT LEVEL SENSE AMOUNT: the host's output against the renderer's.
expect_rendered() {
    "$renderer" "$1" -o "$work/expected.wav" --level "$3" --sense "$4" --amount "$5" --force
    samples "$work/expected.wav" "$work/expected.raw"
    samples "$2" "$work/output.raw"
    cmp "$work/output.raw" "$work/expected.raw" || fail "the output of $(basename "$1") differs from quillmar-render's"
    echo "$host: $(basename "$1") levelled bit for bit as quillmar-render levels it"
}

case "$host" in
    ffmpeg)
        # Stereo through the recipe, mono through a command line of our own.
        make_input 2 "$work/stereo.wav"
        sh "$examples/level-video-soundtrack.sh" "$work/stereo.wav" "$work/stereo-out.wav" -nostdin -loglevel error -c:a pcm_f32le
        expect_rendered "$work/stereo.wav" "$work/stereo-out.wav" -3 -50 80

        # A video through the recipe as it stands: the picture copied, the
        # soundtrack stereo again, in a codec that asks for a named layout.
        ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -i "$work/stereo.wav" -t 1 -c:v mpeg4 -c:a aac "$work/video.mp4"
        sh "$examples/level-video-soundtrack.sh" "$work/video.mp4" "$work/video-out.mp4" -nostdin -loglevel error
        streams="$(ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 "$work/video-out.mp4" | tr '\n' ' ')"
        [ "$streams" = "mpeg4 aac,2 " ] || fail "the levelled video holds $streams"

        make_input 1 "$work/mono.wav"
        ffmpeg -nostdin -loglevel error -i "$work/mono.wav" \
            -af "lv2=p=${uri//:/\\\\:}-mono:c=level=-4.5|sense=-40|amount=65,channelmap=channel_layout=mono" -c:a pcm_f32le "$work/mono-out.wav"
        expect_rendered "$work/mono.wav" "$work/mono-out.wav" -4.5 -40 65 ;;

    gstreamer)
        export GST_REGISTRY="$work/gst-registry.bin"
        make_input 1 "$work/voice.wav"
        sh "$examples/level-voice-recording.sh" "$work/voice.wav" "$work/voice-out.wav"
        expect_rendered "$work/voice.wav" "$work/voice-out.wav" -3 -50 80 ;;

    pipewire)
        export XDG_RUNTIME_DIR="$work/run" PIPEWIRE_RUNTIME_DIR="$work/run"
        unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR
        mkdir -p "$work/run" "$work/conf/filter.conf.d"

        # Every stream of the test sets up its own ports, as a session manager
        # would, and nothing connects by itself.
        stream_props='{ node.autoconnect = false adapter.auto-port-config = { mode = dsp monitor = false position = preserve } }'

        # Both processes load what a client needs; the daemon adds what serves
        # clients, and a driver (no device). Its long quantum (170 ms) leaves
        # every process time to run on a busy machine: a cycle one of them
        # missed would drop or repeat a quantum.
        config() {
            printf '%s\n' "context.properties = { support.dbus = false $1 }" \
                'context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }' \
                'context.modules = [' \
                "$(printf '    { name = libpipewire-module-%s }\n' protocol-native client-node adapter $2)" \
                ']' "$3"
        }
        config "core.daemon = true core.name = pipewire-0 default.clock.rate = 48000 default.clock.quantum = 8192
                default.clock.min-quantum = 8192 default.clock.max-quantum = 8192" \
            "metadata spa-node-factory link-factory access" \
            "context.objects = [ { factory = spa-node-factory
                                   args = { factory.name = support.node.driver node.name = Dummy-Driver priority.driver = 20000 } } ]" \
            > "$work/conf/pipewire.conf"
        # The filter chains run as a client, the recipes as its drop-ins.
        config "" "" "stream.properties = $stream_props" > "$work/conf/filter.conf"

        # A stream's ports appear once its rate is known, which a session
        # manager otherwise settles: the recipes get one.
        for recipe in levelled-microphone levelled-speakers; do
            sed 's/^\( *\)args = {$/&\n\1    audio.rate = 48000/' "$examples/$recipe.conf" > "$work/conf/filter.conf.d/$recipe.conf"
        done

        pipewire -c "$work/conf/pipewire.conf" > "$work/daemon.log" 2>&1 &
        pids+=($!)
        await test -S "$work/run/pipewire-0"
        PIPEWIRE_CONFIG_DIR="$work/conf" pipewire -c filter.conf > "$work/filter.log" 2>&1 &
        pids+=($!)

        ports_of() { pw-link "$1" | awk -F: -v node="$2" '$1 == node'; }
        has_ports() { [ -n "$(ports_of "$1" "$2")" ]; }
        # Each output port of one node to the input port of the other in the same place.
        link_nodes() {
            paste <(ports_of -o "$1") <(ports_of -i "$2") | while read -r out in; do pw-link "$out" "$in"; done
        }

        # FILE CHANNELS FILTER_INPUT_NODE FILTER_OUTPUT_NODE TAKE: the file
        # played into the filter chain, its output recorded into TAKE.wav.
        play_through() {
            pw-cat --record --rate 48000 --channels "$2" --format f32 -P "{ node.name = test.recorder.$5 ${stream_props:1}" \
                "$work/$5.wav" > "$work/recorder.log" 2>&1 &
            local recorder=$!
            pids+=($recorder)
            await has_ports -o "$4"
            await has_ports -i "test.recorder.$5"
            link_nodes "$4" "test.recorder.$5"

            pw-cat --playback -P "{ node.name = test.player.$5 ${stream_props:1}" "$1" > "$work/player.log" 2>&1 &
            local player=$!
            pids+=($player)
            await has_ports -o "test.player.$5"
            await has_ports -i "$3"
            link_nodes "test.player.$5" "$3"
            wait "$player" || fail "pw-cat --playback failed: $(cat "$work/player.log")"
            sleep 2 # the last quanta reach the recording
            kill -INT "$recorder"
            wait "$recorder" || true
        }

        # The recording starts with the silence the chain ran before the file
        # came, then holds the output, which starts where the renderer's does.
        recorded_as_rendered() {
            samples "$1" "$work/recording.raw"
            local first_recorded first_expected
            first_recorded="$(cmp "$work/recording.raw" /dev/zero 2>/dev/null | awk '{ print $5 }' | tr -d ,)" || true
            first_expected="$(cmp "$work/expected.raw" /dev/zero 2>/dev/null | awk '{ print $5 }' | tr -d ,)" || true
            [ -n "$first_recorded" ] && [ -n "$first_expected" ] || return 1
            cmp --ignore-initial=$((first_recorded - first_expected)):0 --bytes="$(stat -c %s "$work/expected.raw")" \
                "$work/recording.raw" "$work/expected.raw"
        }

        # FILE CHANNELS FILTER_INPUT_NODE FILTER_OUTPUT_NODE: a recipe's chain
        # on one file. PipeWire runs in real time, and a cycle that a process
        # misses on a very busy machine drops or repeats a quantum: the file
        # is played up to three times, and a recording must hold the
        # renderer's output bit for bit.
        expect_levelled() {
            "$renderer" "$1" -o "$work/expected.wav" --level -3 --sense -50 --amount 80 --force
            samples "$work/expected.wav" "$work/expected.raw"
            for take in 1 2 3; do
                play_through "$@" "take$take-$2"
                if recorded_as_rendered "$work/take$take-$2.wav"; then
                    echo "$host: $(basename "$1") levelled bit for bit as quillmar-render levels it (take $take)"
                    return
                fi
                echo "$host: take $take of $(basename "$1") differs from quillmar-render's output" >&2
            done
            fail "no recording of $(basename "$1") holds quillmar-render's output"
        }

        make_input 1 "$work/voice.wav"
        expect_levelled "$work/voice.wav" 1 quillmar_microphone.capture quillmar_microphone
        make_input 2 "$work/music.wav"
        expect_levelled "$work/music.wav" 2 quillmar_speakers quillmar_speakers.playback ;;

    *) echo "usage: $0 ffmpeg|gstreamer|pipewire BUNDLE URI RENDERER DEMO EXAMPLES" >&2; exit 2 ;;
esac
