import java.io.*;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.time.LocalTime;
import java.time.format.DateTimeFormatter;
import java.util.*;

// The world's stand-in game: writes log lines as the real client does, records its command
// line in "standin-game.args" of its working folder, joins the server named by
// --quickPlayMultiplayer and obeys it: "disconnect" prints the voice-chat disconnect line,
// "exit N" ends the game with status N. Without a server it runs until it is killed.
public class StandinGame {
    static final PrintStream out = System.out;

    static void log(String thread, String text) {
        String time = LocalTime.now().format(DateTimeFormatter.ofPattern("HH:mm:ss"));
        out.print("[" + time + "] [" + thread + "] " + text + "\n");
        out.flush();
    }

    static String after(String[] args, String key) {
        for (int i = 0; i + 1 < args.length; i++)
            if (args[i].equals(key)) return args[i + 1];
        return null;
    }

    public static void main(String[] args) throws Exception {
        Files.write(Paths.get("standin-game.args"), String.join("\n", args).getBytes(StandardCharsets.UTF_8));
        String name = after(args, "--username");
        log("main/INFO", "[minecraft/Main]: Setting user: " + name);
        log("Render thread/INFO", "[minecraft/Minecraft]: Backend library: LWJGL version 3.3.1");
        String server = after(args, "--quickPlayMultiplayer");
        if (server == null || server.isEmpty()) {
            log("Render thread/INFO", "[minecraft/Minecraft]: Main menu");
            Thread.sleep(Long.MAX_VALUE);
            return;
        }
        int colon = server.lastIndexOf(':');
        log("Render thread/INFO", "[minecraft/ConnectScreen]: Connecting to " + server);
        try (Socket socket = new Socket(server.substring(0, colon), Integer.parseInt(server.substring(colon + 1)))) {
            Writer w = new OutputStreamWriter(socket.getOutputStream(), StandardCharsets.UTF_8);
            w.write("join " + name + "\n");
            w.flush();
            log("Render thread/INFO", "[voicechat/]: [voicechat] Connected to voice chat server");
            BufferedReader r = new BufferedReader(new InputStreamReader(socket.getInputStream(), StandardCharsets.UTF_8));
            for (String line; (line = r.readLine()) != null; ) {
                if (line.equals("disconnect")) {
                    log("Render thread/INFO", "[voicechat/]: [voicechat] Disconnecting voicechat");
                } else if (line.startsWith("exit ")) {
                    log("Render thread/INFO", "[minecraft/Minecraft]: Stopping!");
                    System.exit(Integer.parseInt(line.substring(5).trim()));
                }
            }
        }
        // The server closed the connection: back to the menu, as the real game does.
        log("Render thread/INFO", "[minecraft/Minecraft]: Disconnected from server");
        Thread.sleep(Long.MAX_VALUE);
    }
}
