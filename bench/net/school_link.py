#!/usr/bin/env python3
"""An emulated school link on loopback: a TCP proxy that delays every chunk
by DELAY ms each way and limits the rate of each direction.

    school_link.py LISTEN_PORT TARGET_PORT [DELAY_MS=20] [DOWN_MBIT=10] [UP_MBIT=2]

"Down" is towards the client (target to listener's peer), "up" towards the
target. Every chunk read from one side leaves on the other once the
direction's link has carried it at its rate (chunks queue behind each other,
as on a line) and then DELAY ms more. Prints "ready" once listening."""

import asyncio
import sys
import time

CHUNK = 16 * 1024


async def pipe(reader, writer, delay, bytes_per_second):
    queue = asyncio.Queue()

    async def read():
        link_free = 0.0
        while True:
            data = await reader.read(CHUNK)
            now = time.monotonic()
            if not data:
                await queue.put((now, None))
                return
            link_free = max(link_free, now) + len(data) / bytes_per_second
            await queue.put((link_free + delay, data))

    async def write():
        while True:
            at, data = await queue.get()
            wait = at - time.monotonic()
            if data is None:
                if wait > 0:
                    await asyncio.sleep(wait + delay)
                try:
                    writer.write_eof()
                except (OSError, RuntimeError):
                    pass
                return
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()

    reading = asyncio.ensure_future(read())
    try:
        await write()
    except (ConnectionError, OSError):
        pass
    finally:
        reading.cancel()


async def serve(listen_port, target_port, delay, down, up):
    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        # the connection set-up itself crosses the link once each way
        await asyncio.sleep(2 * delay)
        await asyncio.gather(pipe(client_reader, server_writer, delay, up),
                             pipe(server_reader, client_writer, delay, down),
                             return_exceptions=True)
        for w in (client_writer, server_writer):
            w.close()

    server = await asyncio.start_server(handle, "127.0.0.1", listen_port)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


def main():
    listen_port, target_port = int(sys.argv[1]), int(sys.argv[2])
    delay = (float(sys.argv[3]) if len(sys.argv) > 3 else 20.0) / 1000.0
    down = (float(sys.argv[4]) if len(sys.argv) > 4 else 10.0) * 1e6 / 8
    up = (float(sys.argv[5]) if len(sys.argv) > 5 else 2.0) * 1e6 / 8
    asyncio.run(serve(listen_port, target_port, delay, down, up))


if __name__ == "__main__":
    main()
