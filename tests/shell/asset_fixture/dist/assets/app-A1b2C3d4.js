const root = document.getElementById("root");
root.textContent = "Verbindung wird geprüft …";
