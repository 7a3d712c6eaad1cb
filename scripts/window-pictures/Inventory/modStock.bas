Attribute VB_Name = "modStock"
Option Explicit

Private mlngOnHand As Long

Public Sub SaveItem(ByVal strName As String, ByVal lngAmount As Long)
    Dim strItem As String
    Dim lngQty As Long
    strItem = strName
    lngQty = lngAmount
    objBrackwell.LogEvent 0, "Inventory", "StockKeeper", "Database", "SaveStarted", "SaveItem", "Saving one item", "Low", 2, "NoFlag", "strItem", strItem, "lngQty", lngQty
    If lngQty <= 0 Then
        objBrackwell.LogEvent 0, "Inventory", "StockKeeper", "Database", "SaveFailed", "SaveItem", "Nothing to save", "High", 3, "Flag"
    End If
End Sub

Public Function LoadStock() As Long
    objBrackwell.LogEvent 0, "Inventory", "StockKeeper", "Stock", "StockLoaded", "LoadStock", "Stock read from file", "Moderate", 1, "NoFlag", "mlngOnHand", mlngOnHand
    LoadStock = mlngOnHand
End Function
